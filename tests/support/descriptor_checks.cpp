/*
 * Compares a loaded MachineInfo with expected values, and each mismatch is reported as a gtest
 * failure that names the field, word or row. Texts go through ExpectText, so a null pointer never
 * reaches EXPECT_STREQ. The parameter and attribute checks first assert that the table length
 * equals the number of expected rows, so the per-row loop reads only entries that exist.
 */
#include "descriptor_checks.h"

#include <gtest/gtest.h>

namespace tickrack::test {

namespace {

// A text field: null where null is expected, the same characters otherwise.
void ExpectText(const char* actual, const char* expected, const char* field) {
    if (expected == nullptr) {
        EXPECT_EQ(actual, nullptr) << field;
    } else {
        // An ASSERT here leaves only this helper, which is enough to keep the null pointer away
        // from EXPECT_STREQ on the next line.
        ASSERT_NE(actual, nullptr) << field;
        EXPECT_STREQ(actual, expected) << field;
    }
}

}  // namespace

void ExpectHeader(const MachineInfo& info, const ExpectedHeader& expected) {
    // Read as words, the way the host reads the record.
    const auto* words = reinterpret_cast<const int32_t*>(&info);
    // The first seven int32 words are read through a reinterpretation of the whole record, so the
    // header's layout must put those seven fields first and unpadded.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(words[i], expected.words[i]) << "word " << i;
    EXPECT_EQ(info.attributeCount, expected.attributeCount);
    ExpectText(info.displayName, expected.displayName, "displayName");
    ExpectText(info.shortName, expected.shortName, "shortName");
    ExpectText(info.author, expected.author, "author");
    ExpectText(info.commandList, expected.commandList, "commandList");
    // Word 1 selects the check: only records with 14 or 15 there are viewed as
    // MachineInfoExtended, and their reservedPointer must be null.
    if (expected.words[1] == 14 || expected.words[1] == 15) {
        EXPECT_EQ(reinterpret_cast<const MachineInfoExtended&>(info).reservedPointer, nullptr);
    }
}

void ExpectParameters(const MachineInfo& info, const std::vector<ExpectedParameter>& rows) {
    ASSERT_EQ(static_cast<size_t>(info.globalParameterCount + info.trackParameterCount), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "parameter " << i);
        const ExpectedParameter& row = rows[i];
        // parameterTable holds pointers, in the same order as the rows: globals first, then track
        // parameters.
        const ParameterInfo& p = *info.parameterTable[i];
        EXPECT_EQ(p.valueType, row.valueType);
        // Row texts are passed through c_str, which is never null, so a row always expects actual
        // characters here.
        ExpectText(p.name, row.name.c_str(), "name");
        ExpectText(p.description, row.description.c_str(), "description");
        EXPECT_EQ(p.minValue, row.minValue);
        EXPECT_EQ(p.maxValue, row.maxValue);
        EXPECT_EQ(p.noValue, row.noValue);
        EXPECT_EQ(p.flags, row.flags);
        EXPECT_EQ(p.defaultValue, row.defaultValue);
    }
}

void ExpectAttributes(const MachineInfo& info, const std::vector<ExpectedAttribute>& rows) {
    // Asserting the count first stops the loop from dereferencing table entries past what the
    // machine declares.
    ASSERT_EQ(static_cast<size_t>(info.attributeCount), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "attribute " << i);
        const AttributeInfo& a = *info.attributeTable[i];
        ExpectText(a.name, rows[i].name.c_str(), "name");
        EXPECT_EQ(a.minValue, rows[i].minValue);
        EXPECT_EQ(a.maxValue, rows[i].maxValue);
        EXPECT_EQ(a.defaultValue, rows[i].defaultValue);
    }
}

}  // namespace tickrack::test
