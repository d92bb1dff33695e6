// Valdre ORBA's descriptor, its start-up with the host's mixing object, saving, value texts
// and about box, seen the way a host sees them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orba_rig.h"
#include "platform/msgbox/msgbox.h"

using namespace orba_test;

namespace {

TEST(OrbaDescriptor, WordsAsTheHostReadsThem) {
    const MachineInfo& info = Library().info();
    const auto* words = reinterpret_cast<const int32_t*>(&info);
    EXPECT_EQ(words[0], 2);     // effect
    EXPECT_EQ(words[1], 15);    // interface version
    EXPECT_EQ(words[2], 0x10);  // input-mixing layer
    EXPECT_EQ(words[3], 0);
    EXPECT_EQ(words[4], 0);
    EXPECT_EQ(words[5], 6);
    EXPECT_EQ(words[6], 0);
    EXPECT_EQ(info.attributeCount, 0);
    EXPECT_STREQ(info.displayName, "Valdre ORBA");
    EXPECT_STREQ(info.shortName, "ORBA");
    EXPECT_STREQ(info.author, "Valdre");
    EXPECT_STREQ(info.commandList, "About..");
    EXPECT_EQ(reinterpret_cast<const MachineInfoExtended&>(info).reservedPointer, nullptr);

    struct Row { int type; const char* name; int min, max, noValue, def; };
    const Row rows[] = {
        {2, "Low Cutoff", 0, 60, 255, 0},    {2, "High Cutoff", 0, 180, 255, 120},
        {2, "Low Gain", 0, 240, 255, 240},   {2, "Mid Gain", 0, 240, 255, 240},
        {2, "High Gain", 0, 240, 255, 240},  {3, "Inertia", 1, 1280, 0, 10},
    };
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const ParameterInfo& p = *info.parameterTable[i];
        EXPECT_EQ(p.valueType, rows[i].type);
        EXPECT_STREQ(p.name, rows[i].name);
        EXPECT_STREQ(p.description, rows[i].name);
        EXPECT_EQ(p.minValue, rows[i].min);
        EXPECT_EQ(p.maxValue, rows[i].max);
        EXPECT_EQ(p.noValue, rows[i].noValue);
        EXPECT_EQ(p.flags, 2);
        EXPECT_EQ(p.defaultValue, rows[i].def);
    }
}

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

    BufferDataInput saved({1, 0x55, 0x66});
    m.Init(&saved);
    EXPECT_EQ(host.mixingHelperRequests, (std::vector<std::pair<int, int>>{{-1, -1}}));
    EXPECT_NE(ObjectWord(obj, 6), nullptr);
    void* extension = &ObjectWord(obj, 7);
    ASSERT_EQ(host.registered.size(), 1u);
    EXPECT_EQ(static_cast<void*>(host.registered[0]), extension);
    EXPECT_EQ(ObjectWord(obj, 8), ObjectWord(obj, 6)) << "the extension's second word is the mixer";
    EXPECT_EQ(CallSlot<void*>(obj, 19), extension) << "GetExtension";
    EXPECT_EQ(host.queried, std::vector<int>{0}) << "QueryValue(0), once";
    EXPECT_EQ(saved.position(), 1u) << "only the mixer's byte is read";

    VectorDataOutput out;
    m.Save(&out);
    EXPECT_EQ(out.bytes, std::vector<uint8_t>{1}) << "the mixer's byte, nothing of ORBA's own";

    // The base's defaults stay in the slots ORBA leaves alone.
    EXPECT_FALSE(CallSlot<bool>(obj, 11, 7));
    EXPECT_EQ(CallSlot<int>(obj, 15), 0);
    EXPECT_FALSE(CallSlot<bool>(obj, 16, 1, 2, 3));
    EXPECT_EQ(CallSlot<int>(obj, 18, 7), -1);
}

TEST(OrbaMachine, ValueTexts) {
    MasterInfo master = StandardMaster();
    LayerHost host;
    RawMachine m(Library(), &master, &host);
    m.Init(nullptr);
    struct Row { int index, value; const char* text; };
    const Row rows[] = {
        {0, 60, "100.0 %"},  {0, 0, "0.0 %"},      {0, 30, "50.0 %"},     {1, 180, "100.0 %"},
        {1, 90, "50.0 %"},   {1, 120, "66.7 %"},   {2, 240, "200.0 %"},   {3, 120, "100.0 %"},
        {4, 240, "200.0 %"}, {4, 6, "5.0 %"},      {4, 1, "0.8 %"},       {5, 10, "1.0 ticks"},
        {5, 1, "0.1 ticks"}, {5, 1280, "128.0 ticks"}, {5, 45, "4.5 ticks"},
    };
    for (const Row& r : rows) EXPECT_STREQ(m.DescribeValue(r.index, r.value), r.text) << r.index << "," << r.value;

    const char* last = m.DescribeValue(3, 60);
    EXPECT_STREQ(last, "50.0 %");
    for (int index : {6, 7, 100, -1}) {
        EXPECT_EQ(m.DescribeValue(index, 99), last) << "index " << index << ": the same buffer";
        EXPECT_STREQ(last, "50.0 %") << "index " << index << " writes nothing";
    }
    RawMachine other(Library(), &master, &host);
    EXPECT_EQ(other.DescribeValue(5, 20), last) << "one buffer for every ORBA";
    EXPECT_STREQ(last, "2.0 ticks");
}

struct Box {
    void* owner;
    std::string text, caption;
    unsigned type;
};

int Capture(void* context, void* owner, const char* text, const char* caption, unsigned type) {
    static_cast<std::vector<Box>*>(context)->push_back({owner, text, caption, type});
    return IDOK;
}

TEST(OrbaMachine, AboutBox) {
    MasterInfo master = StandardMaster();
    LayerHost host;
    RawMachine m(Library(), &master, &host);
    m.Init(nullptr);
    std::vector<Box> boxes;
    MB_SetSink(&Capture, &boxes);
    m.Command(0);
    m.Command(3);  // any index shows it
    MB_SetSink(nullptr, nullptr);

    ASSERT_EQ(boxes.size(), 2u);
    for (const Box& b : boxes) {
        EXPECT_EQ(b.owner, nullptr);
        EXPECT_EQ(b.caption, "About...");
        EXPECT_EQ(b.type, 0u) << "MB_OK alone";
        const std::string head = "Valdre ORBA\n\nEQZ to the masses!\n";
        ASSERT_EQ(b.text.compare(0, head.size(), head), 0) << b.text;
        const std::string rest = b.text.substr(head.size());
        EXPECT_NE(rest.find('\n'), std::string::npos) << "a greeting line, then the notice";
        EXPECT_NE(rest.find('@'), std::string::npos) << "the notice gives an e-mail address";
    }
    EXPECT_TRUE(host.shownTexts.empty()) << "the about box is a message box, not ShowText";
}

}  // namespace
