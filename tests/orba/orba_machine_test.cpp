// Valdre ORBA's descriptor, its start-up with the host's mixing object, saving, value texts
// and about box, seen the way a host sees them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "descriptor_checks.h"
#include "message_box_capture.h"
#include "object_checks.h"
#include "orba_rig.h"

using namespace orba_test;

namespace {

// Reads the descriptor from the loaded library and compares its header and its six parameter rows
// with what a host would read; the rows follow the parameter order, so the Inertia word comes
// last.
TEST(OrbaDescriptor, WordsAsTheHostReadsThem) {
    const MachineInfo& info = Library().info();
    // An effect of interface version 15 on the input-mixing layer, with no tracks.
    ExpectHeader(info, {{2, 15, 0x10, 0, 0, 6, 0}, 0, "Valdre ORBA", "ORBA", "Valdre", "About.."});
    // Each description repeats the name.
    ExpectParameters(info, {
        {2, "Low Cutoff", "Low Cutoff", 0, 60, 255, 0},  {2, "High Cutoff", "High Cutoff", 0, 180, 255, 120},
        {2, "Low Gain", "Low Gain", 0, 240, 255, 240},   {2, "Mid Gain", "Mid Gain", 0, 240, 255, 240},
        {2, "High Gain", "High Gain", 0, 240, 255, 240}, {3, "Inertia", "Inertia", 1, 1280, 0, 10},
    });
}

// Checks the order of start-up: the constructor fills the object's words without touching the
// host, and only Init asks for the mixing helper, registers the extension and queries the host.
TEST(OrbaMachine, StartsUpThroughTheHostsMixingObject) {
    MasterInfo master = StandardMaster();
    LayerHost host;
    RawMachine m(Library(), &master, &host);
    void* obj = m.object();
    EXPECT_NE(ObjectWord(obj, 1), nullptr);  // its own GlobalValues
    EXPECT_EQ(ObjectWord(obj, 2), nullptr);  // no tracks
    EXPECT_EQ(ObjectWord(obj, 3), nullptr);  // no attributes
    EXPECT_EQ(ObjectWord(obj, 6), nullptr);  // no mixer before Init
    EXPECT_TRUE(host.queried.empty()) << "the constructor calls nothing of the host";

    // Three bytes are offered but only the first is the mixer's; the two extra bytes would move
    // the position past 1 if ORBA read any data of its own.
    BufferDataInput saved({1, 0x55, 0x66});
    m.Init(&saved);
    EXPECT_EQ(host.mixingHelperRequests, (std::vector<std::pair<int, int>>{{-1, -1}}));
    ExpectRegisteredExtension(obj, host);
    EXPECT_EQ(host.queried, std::vector<int>{0}) << "QueryValue(0), once";
    EXPECT_EQ(saved.position(), 1u) << "only the mixer's byte is read";

    // Saving mirrors loading: the single byte written is the mixer's, so a save fed back to Init
    // is read whole.
    VectorDataOutput out;
    m.Save(&out);
    EXPECT_EQ(out.bytes, std::vector<uint8_t>{1}) << "the mixer's byte, nothing of ORBA's own";

    // The base's defaults stay in the slots ORBA leaves alone.
    ExpectDefaultSlots(obj, {5, 7, 9, 10, 11, 12, 13, 15, 16, 17, 18});
}

TEST(OrbaMachine, ValueTexts) {
    MasterInfo master = StandardMaster();
    LayerHost host;
    RawMachine m(Library(), &master, &host);
    m.Init(nullptr);
    struct Row { int index, value; const char* text; };
    // Worked numbers: the cutoffs show value over maximum, 30/60 = 50.0 % and 120/180 = 66.7 %;
    // the gains show value over 120, so 1 gives 0.8 %; Inertia shows value times 0.1, so 45 gives
    // 4.5 ticks.
    const Row rows[] = {
        {0, 60, "100.0 %"},  {0, 0, "0.0 %"},      {0, 30, "50.0 %"},     {1, 180, "100.0 %"},
        {1, 90, "50.0 %"},   {1, 120, "66.7 %"},   {2, 240, "200.0 %"},   {3, 120, "100.0 %"},
        {4, 240, "200.0 %"}, {4, 6, "5.0 %"},      {4, 1, "0.8 %"},       {5, 10, "1.0 ticks"},
        {5, 1, "0.1 ticks"}, {5, 1280, "128.0 ticks"}, {5, 45, "4.5 ticks"},
    };
    for (const Row& r : rows) EXPECT_STREQ(m.DescribeValue(r.index, r.value), r.text) << r.index << "," << r.value;

    // DescribeValue hands back a pointer into one text buffer; unknown indexes return that same
    // pointer without writing, so it still holds the 50.0 % text.
    const char* last = m.DescribeValue(3, 60);
    EXPECT_STREQ(last, "50.0 %");
    for (int index : {6, 7, 100, -1}) {
        EXPECT_EQ(m.DescribeValue(index, 99), last) << "index " << index << ": the same buffer";
        EXPECT_STREQ(last, "50.0 %") << "index " << index << " writes nothing";
    }
    // A second machine writing 2.0 ticks changes the text behind the pointer taken from the first
    // one, which shows the buffer is shared.
    RawMachine other(Library(), &master, &host);
    EXPECT_EQ(other.DescribeValue(5, 20), last) << "one buffer for every ORBA";
    EXPECT_STREQ(last, "2.0 ticks");
}

TEST(OrbaMachine, AboutBox) {
    MasterInfo master = StandardMaster();
    LayerHost host;
    RawMachine m(Library(), &master, &host);
    m.Init(nullptr);
    MessageBoxCapture capture;
    m.Command(0);
    m.Command(3);  // any index shows it

    ASSERT_EQ(capture.boxes.size(), 2u);
    for (const ShownBox& b : capture.boxes) {
        EXPECT_EQ(b.owner, nullptr);
        EXPECT_EQ(b.caption, "About...");
        EXPECT_EQ(b.type, 0u) << "MB_OK alone";
        // Only the opening lines are fixed; the rest of the text is checked loosely, for a line
        // break and an '@'.
        const std::string head = "Valdre ORBA\n\nEQZ to the masses!\n";
        ASSERT_EQ(b.text.compare(0, head.size(), head), 0) << b.text;
        const std::string rest = b.text.substr(head.size());
        EXPECT_NE(rest.find('\n'), std::string::npos) << "a greeting line, then the notice";
        EXPECT_NE(rest.find('@'), std::string::npos) << "the notice gives an e-mail address";
    }
    EXPECT_TRUE(host.shownTexts.empty()) << "the about box is a message box, not ShowText";
}

}  // namespace
