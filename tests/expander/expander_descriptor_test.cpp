// What the host reads of Corvane Expander outside the audio path: the descriptor, the value
// texts, the object's header and the about box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "descriptor_checks.h"
#include "expander_rig.h"
#include "message_box_capture.h"
#include "object_checks.h"

using namespace expander_test;

TEST(ExpanderDescriptor, WordsAsTheHostReadsThem) {
    MachineLibrary library("expander");
    const MachineInfo& info = library.info();
    // An effect of interface version 14 (a 15-word record) on the input-mixing layer, with no
    // tracks and four global parameters, all of them words.
    ExpectHeader(info, {{2, 14, 0x10, 0, 0, 4, 0}, 0, "Corvane Expander", "Expander", "Fennick", "About..."});
    ExpectParameters(info, {
        {3, "Threshold", "Threshold (0 = -64dB, FFFE = +16dB)", 0, 65534, 65535, 47512},
        {3, "Ratio", "Compression ratio (0 = 1:1, FFFE = 25:1)", 0, 65534, 65535, 0},
        {3, "Attack", "Attack time (0 = 1ms, FFFE = 100ms)", 0, 65534, 65535, 12577},
        {3, "Release", "Release time (0 = 10ms, FFFE = 3s)", 0, 65534, 65535, 7452},
    });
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
    ExpectRegisteredExtension(obj, rig.host);  // with its own mixer, made in Init
    EXPECT_TRUE(rig.host.mixingHelperRequests.empty()) << "the expander mixes for itself";
    ExpectDefaultSlots(obj, {5, 7, 9, 10, 11, 12, 13, 15, 16, 17, 18});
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

TEST(ExpanderDescriptor, AboutBoxWhateverTheIndex) {
    MessageBoxCapture capture;
    ExpanderRig rig;
    rig.machine.Command(0);
    rig.machine.Command(7);

    ASSERT_EQ(capture.boxes.size(), 2u);
    const std::string lines =
        "Corvane Expander v1.0\n\nCompiled 20/7/2000\n\nSend any feedback, suggestions\n"
        "comments, music, bug reports etc. to:\n";
    for (const ShownBox& s : capture.boxes) {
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
