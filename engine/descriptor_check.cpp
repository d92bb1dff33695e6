/*
 * Checks a machine descriptor one group of fields at a time and returns the first problem as a
 * phrase, or an empty string. Counts are bounded before any table is indexed, and table pointers
 * are checked against their counts. Then each parameter and attribute entry is checked in index
 * order.
 */
#include "descriptor_check.h"

#include "contract/value_block.h"
#include "host_error.h"

namespace tickrack::engine {

namespace {

// Generous bounds that no real machine comes near; beyond them the counts are garbage.
constexpr int MaxParameters = 1024;
constexpr int MaxTracks = 256;
constexpr int MaxAttributes = 1024;

std::string Numbered(const char* what, int index) { return std::string(what) + " " + std::to_string(index); }

std::string ParameterProblem(const ParameterInfo* p, int index) {
    const std::string name = Numbered("parameter", index);
    if (p == nullptr) return name + " is missing from the parameter table";
    // Checked before the range, whose upper limit depends on the type through FieldMaximum.
    if (p->valueType != ByteParameter && p->valueType != WordParameter)
        return name + " has unknown value type " + std::to_string(p->valueType);
    if (p->name == nullptr) return name + " has no name";
    const int32_t top = FieldMaximum(*p);
    // The range must lie inside the field: a byte parameter with range 0..300 fails, since 300 >
    // 255.
    if (p->minValue < 0 || p->maxValue > top || p->minValue > p->maxValue)
        return name + " (" + p->name + ") has range " + RangeText(p->minValue, p->maxValue) +
               ", which does not fit its " + (top == 255 ? "byte" : "word");
    // The no-value marker must fit the field yet lie outside the range, e.g. 255 works for a byte
    // range of 0..254, while 255 with a range of 0..255 fails.
    if (p->noValue < 0 || p->noValue > top || (p->noValue >= p->minValue && p->noValue <= p->maxValue))
        return name + " (" + p->name + ") has no-value " + std::to_string(p->noValue) +
               ", which is not a free field value outside " + RangeText(p->minValue, p->maxValue);
    // The default may be the no-value marker instead of a value in range.
    const bool defaultFits = (p->defaultValue >= p->minValue && p->defaultValue <= p->maxValue) ||
                             p->defaultValue == p->noValue;
    if (!defaultFits)
        return name + " (" + p->name + ") has default " + std::to_string(p->defaultValue) +
               " outside " + RangeText(p->minValue, p->maxValue);
    return {};
}

std::string AttributeProblem(const AttributeInfo* a, int index) {
    const std::string name = Numbered("attribute", index);
    if (a == nullptr) return name + " is missing from the attribute table";
    if (a->name == nullptr) return name + " has no name";
    // Attributes have no field width here, so only the order of the bounds and the default's place
    // between them are checked.
    if (a->minValue > a->maxValue || a->defaultValue < a->minValue || a->defaultValue > a->maxValue)
        return name + " (" + a->name + ") has default " + std::to_string(a->defaultValue) +
               " and range " + RangeText(a->minValue, a->maxValue);
    return {};
}

}  // namespace

int32_t FieldMaximum(const ParameterInfo& parameter) {
    // Width 2 means a word field (up to 65535); any other width is treated as a byte.
    return FieldWidth(parameter) == 2 ? 65535 : 255;
}

std::string DescriptorProblem(const MachineInfo& info) {
    if (info.machineType != ControlMachine && info.machineType != EffectMachine)
        return "unknown machine type " + std::to_string(info.machineType);
    // Version 12 passes, as does any version HasExtendedRecord accepts.
    if (info.interfaceVersion != 12 && !HasExtendedRecord(info.interfaceVersion))
        return "unknown interface version " + std::to_string(info.interfaceVersion);
    if (info.displayName == nullptr || info.shortName == nullptr) return "the descriptor has no name";
    if (info.minTrackCount < 0 || info.maxTrackCount > MaxTracks || info.minTrackCount > info.maxTrackCount)
        return "track counts " + RangeText(info.minTrackCount, info.maxTrackCount) + " do not fit";
    if (info.globalParameterCount < 0 || info.globalParameterCount > MaxParameters ||
        info.trackParameterCount < 0 || info.trackParameterCount > MaxParameters)
        return "parameter counts " + std::to_string(info.globalParameterCount) + " and " +
               std::to_string(info.trackParameterCount) + " do not fit";
    // Track parameters need at least one track; with maxTrackCount 0 only global parameters are
    // allowed.
    if (info.trackParameterCount > 0 && info.maxTrackCount == 0)
        return std::to_string(info.trackParameterCount) + " track parameters but no tracks";
    const int parameters = info.globalParameterCount + info.trackParameterCount;
    if (parameters > 0 && info.parameterTable == nullptr)
        return std::to_string(parameters) + " parameters but no parameter table";
    // One table holds both kinds, so i runs over the sum of both counts; that sum is at most 2048
    // after the checks above.
    for (int i = 0; i < parameters; ++i) {
        std::string problem = ParameterProblem(info.parameterTable[i], i);
        if (!problem.empty()) return problem;
    }
    if (info.attributeCount < 0 || info.attributeCount > MaxAttributes)
        return "attribute count " + std::to_string(info.attributeCount) + " does not fit";
    if (info.attributeCount > 0 && info.attributeTable == nullptr)
        return std::to_string(info.attributeCount) + " attributes but no attribute table";
    for (int i = 0; i < info.attributeCount; ++i) {
        std::string problem = AttributeProblem(info.attributeTable[i], i);
        if (!problem.empty()) return problem;
    }
    return {};
}

}  // namespace tickrack::engine
