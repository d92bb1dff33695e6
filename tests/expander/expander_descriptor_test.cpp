// What the host reads of Corvane Expander outside the audio path: the descriptor, the value
// texts, the object's header and the about box.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "expander_rig.h"
#include "platform/msgbox/msgbox.h"

using namespace expander_test;

TEST(ExpanderDescriptor, WordsAsTheHostReadsThem) {
    MachineLibrary library("expander");
    const auto* words = reinterpret_cast<const int32_t*>(&library.info());
    EXPECT_EQ(words[0], 2);     // effect
    EXPECT_EQ(words[1], 14);    // interface version: 15-word record
    EXPECT_EQ(words[2], 0x10);  // built on the input-mixing layer
    EXPECT_EQ(words[3], 0);     // tracks, min and max
    EXPECT_EQ(words[4], 0);
    EXPECT_EQ(words[5], 4);  // global parameters
    EXPECT_EQ(words[6], 0);  // track parameters
    const MachineInfo& info = library.info();
    EXPECT_EQ(info.attributeCount, 0);
    EXPECT_STREQ(info.displayName, "Corvane Expander");
    EXPECT_STREQ(info.shortName, "Expander");
    EXPECT_STREQ(info.author, "Fennick");
    EXPECT_STREQ(info.commandList, "About...");
    EXPECT_EQ(reinterpret_cast<const MachineInfoExtended&>(info).reservedPointer, nullptr);

    struct Row { const char* name; const char* description; int def; };
    const Row rows[] = {
        {"Threshold", "Threshold (0 = -64dB, FFFE = +16dB)", 47512},
        {"Ratio", "Compression ratio (0 = 1:1, FFFE = 25:1)", 0},
        {"Attack", "Attack time (0 = 1ms, FFFE = 100ms)", 12577},
        {"Release", "Release time (0 = 10ms, FFFE = 3s)", 7452},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const ParameterInfo& p = *info.parameterTable[i];
        EXPECT_EQ(p.valueType, 3);  // word
        EXPECT_STREQ(p.name, rows[i].name);
        EXPECT_STREQ(p.description, rows[i].description);
        EXPECT_EQ(p.minValue, 0);
        EXPECT_EQ(p.maxValue, 65534);
        EXPECT_EQ(p.noValue, 65535);
        EXPECT_EQ(p.flags, 2);
        EXPECT_EQ(p.defaultValue, rows[i].def);
    }
}

TEST(ExpanderDescriptor, HeaderAndLayerWords) {
    ExpanderRig rig;
    void* obj = rig.machine.object();
    uint8_t* values = static_cast<uint8_t*>(ObjectWord(obj, 1));
    ASSERT_NE(values, nullptr);
    // GlobalValues lies inside the object, after the layer's nine words.
    EXPECT_GE(values, static_cast<uint8_t*>(obj) + 9 * sizeof(void*));
    EXPECT_EQ(ObjectWord(obj, 2), nullptr);  // no tracks
    EXPECT_EQ(ObjectWord(obj, 3), nullptr);  // no attributes
    EXPECT_NE(ObjectWord(obj, 6), nullptr);  // its own mixer, made in Init
    ASSERT_EQ(rig.host.registered.size(), 1u);
    EXPECT_EQ(static_cast<void*>(rig.host.registered[0]), &ObjectWord(obj, 7));
    EXPECT_EQ(ObjectWord(obj, 8), ObjectWord(obj, 6)) << "the extension points at the mixer";
    EXPECT_TRUE(rig.host.mixingHelperRequests.empty()) << "the expander mixes for itself";
    EXPECT_EQ(CallSlot<void*>(obj, 19), &ObjectWord(obj, 7));
}

TEST(ExpanderDescriptor, ValueTexts) {
    struct Case { int index, value; const char* text; };
    const Case cases[] = {
        {0, 0, "-64.000 dB"},      {0, 65534, "16.000 dB"},   {0, 47512, "-6.000 dB"},
        {0, 32767, "-24.000 dB"},  {1, 0, "1.00000: 1"},      {1, 32767, "5.00000: 1"},
        {1, 65534, "25.00000: 1"}, {1, 16384, "2.23612: 1"},  {2, 0, "1.000 ms"},
        {2, 65534, "100.000 ms"},  {2, 12577, "20.000 ms"},   {3, 0, "10.00 ms"},
        {3, 65534, "3000.00 ms"},  {3, 7452, "350.00 ms"},
    };
    ExpanderRig rig;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const char* text = rig.machine.DescribeValue(c.index, c.value);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.text);
    }
    for (int index : {4, 5, 100, -1}) EXPECT_EQ(rig.machine.DescribeValue(index, 0), nullptr) << index;

    // One buffer for the whole library: a second machine's text replaces the first one's.
    ExpanderRig other;
    const char* first = rig.machine.DescribeValue(0, 0);
    EXPECT_EQ(other.machine.DescribeValue(3, 0), first);
    EXPECT_STREQ(first, "10.00 ms");
}

namespace {

struct Shown {
    void* owner;
    std::string text, caption;
    unsigned type;
};

int Record(void* context, void* owner, const char* text, const char* caption, unsigned type) {
    static_cast<std::vector<Shown>*>(context)->push_back({owner, text, caption, type});
    return 1;
}

}  // namespace

TEST(ExpanderDescriptor, AboutBoxWhateverTheIndex) {
    std::vector<Shown> shown;
    MB_SetSink(&Record, &shown);
    ExpanderRig rig;
    rig.machine.Command(0);
    rig.machine.Command(7);
    MB_SetSink(nullptr, nullptr);

    ASSERT_EQ(shown.size(), 2u);
    const std::string lines =
        "Corvane Expander v1.0\n\nCompiled 20/7/2000\n\nSend any feedback, suggestions\n"
        "comments, music, bug reports etc. to:\n";
    for (const Shown& s : shown) {
        EXPECT_EQ(s.owner, nullptr);
        EXPECT_EQ(s.caption, "About...");
        EXPECT_EQ(s.type, 0x40u) << "MB_OK with the information icon";
        ASSERT_GT(s.text.size(), lines.size());
        EXPECT_EQ(s.text.substr(0, lines.size()), lines);
        const std::string contact = s.text.substr(lines.size());
        EXPECT_EQ(contact.find('\n'), std::string::npos) << "one contact line ends the text";
    }
    EXPECT_TRUE(rig.host.shownTexts.empty()) << "the about box is a message box, not ShowText";
}
