// Sablewood Broadcast, loaded with dlopen and driven through raw table positions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "descriptor_checks.h"
#include "machine_library.h"
#include "object_checks.h"
#include "platform/castlib/castlib.h"
#include "test_host.h"

using namespace tickrack;
using namespace tickrack::test;

namespace {

// One delivery: the channel the listener was called for and the first 15 bytes of the record it
// received.
struct Sent {
    int channel;
    std::vector<uint8_t> bytes;  // the 15-byte record as received
};

// Listens on every broadcast channel for its lifetime and keeps deliveries in arrival order; the
// destructor unlistens each id so no later test calls into a destroyed Capture.
struct Capture {
    std::vector<Sent> sent;
    std::vector<int> ids;
    Capture() {
        for (int ch = 0; ch < BroadcastChannelCount; ++ch)
            ids.push_back(CL_Listen(ch, &Capture::Receive, this));
    }
    ~Capture() {
        for (int id : ids) CL_Unlisten(id);
    }
    static void Receive(void* context, int channel, const c_Broadcast_Params* p) {
        const auto* b = reinterpret_cast<const uint8_t*>(p);
        // The record is read as raw bytes, so the comparison does not depend on how its fields are
        // declared.
        static_cast<Capture*>(context)->sent.push_back({channel, std::vector<uint8_t>(b, b + 15)});
    }
};

// The 15 bytes a command record must hold, built independently of the machine's types.
std::vector<uint8_t> Record(int command, int time, std::vector<int> bytes, std::vector<int> words) {
    // Layout: command, time low byte then high byte, the given bytes, then each word low byte
    // first; for example Record(200, 0x8001, ...) starts 200, 0x01, 0x80.
    std::vector<uint8_t> r{static_cast<uint8_t>(command), static_cast<uint8_t>(time & 0xFF),
                           static_cast<uint8_t>(time >> 8)};
    for (int b : bytes) r.push_back(static_cast<uint8_t>(b));
    for (int w : words) {
        r.push_back(static_cast<uint8_t>(w & 0xFF));
        r.push_back(static_cast<uint8_t>(w >> 8));
    }
    return r;
}

class BroadcastTest : public ::testing::Test {
protected:
    // Members initialize in declaration order, so the library, master and host exist before the
    // machine that is built from them.
    MachineLibrary library{"broadcast"};
    MasterInfo master = StandardMaster();
    TestHost host;
    RawMachine machine{library, &master, &host};
    Capture capture;

    void SetUp() override { machine.Init(nullptr); }
};

// Channel, Time (2), Command, Byte 1-4, Word 1-4 (2 each), all "no value".
std::vector<uint8_t> Empty() {
    // Sixteen bytes, 1 + 2 + 1 + 4 + 4×2, holding each parameter's no-value from the descriptor:
    // Channel 0, Time 65535, Command 0, bytes 255, words 65535.
    return {0, 0xFF, 0xFF, 0, 255, 255, 255, 255, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
}

}  // namespace

TEST(BroadcastDescriptor, WordsAsTheHostReadsThem) {
    MachineLibrary library("broadcast");
    const MachineInfo& info = library.info();
    // A control machine of interface version 12 with eleven global parameters and no menu.
    ExpectHeader(info, {{1, 12, 0, 0, 0, 11, 0}, 0, "Sablewood Broadcast", "Tx", "Dunmore", nullptr});
    EXPECT_EQ(&library.info(), &library.info()) << "GetInfo returns the same record every time";
    // Channel's no-value 0 lies below its minimum of 1; every other no-value lies just above its
    // maximum.
    ExpectParameters(info, {
        {2, "Channel", "Channel", 1, 255, 0, 1},       {3, "Time", "Time", 0, 65534, 65535, 0},
        {2, "Command", "Command", 1, 255, 0, 0},       {2, "Byte 1", "Byte Param 1", 0, 254, 255, 0},
        {2, "Byte 2", "Byte Param 2", 0, 254, 255, 0}, {2, "Byte 3", "Byte Param 3", 0, 254, 255, 0},
        {2, "Byte 4", "Byte Param 4", 0, 254, 255, 0}, {3, "Word 1", "Word Param 1", 0, 65534, 65535, 0},
        {3, "Word 2", "Word Param 2", 0, 65534, 65535, 0}, {3, "Word 3", "Word Param 3", 0, 65534, 65535, 0},
        {3, "Word 4", "Word Param 4", 0, 65534, 65535, 0},
    });
}

TEST_F(BroadcastTest, HeaderAndDefaultSlots) {
    void* obj = machine.object();
    EXPECT_NE(ObjectWord(obj, 1), nullptr);  // its own GlobalValues
    EXPECT_EQ(ObjectWord(obj, 2), nullptr);  // no tracks
    EXPECT_EQ(ObjectWord(obj, 3), nullptr);  // no attributes
    EXPECT_EQ(ObjectWord(obj, 4), &master);
    EXPECT_EQ(ObjectWord(obj, 5), &host);

    // Every slot but Tick keeps the base's default: a control machine has no audio path.
    ExpectDefaultSlots(obj, {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18});
    EXPECT_TRUE(host.shownTexts.empty());
    EXPECT_TRUE(capture.sent.empty());
}

TEST_F(BroadcastTest, TickCases) {
    struct Step {
        std::vector<uint8_t> block;
        std::vector<int> channels;         // where the record must go, in order
        std::vector<uint8_t> record;       // what every one of them receives
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // Starts from the all-no-value block and overwrites bytes at block offsets: 0 channel, 1-2
    // time, 3 command, 4-7 bytes, 8-15 words.
    auto with = [](std::initializer_list<std::pair<int, uint8_t>> bytes) {
        std::vector<uint8_t> b = Empty();
        for (auto [offset, value] : bytes) b[offset] = value;
        return b;
    };
    // Channel is a bit mask over channels 0-7: 6 is 0b110, so channels 1 and 2; 0x90 is
    // 0b10010000, so 4 and 7; 255 sets all eight. Time bytes 0x01, 0x80 read as 0x8001.
    const std::vector<Case> cases = {
        {"default mask sends on channel 0 only",
         {{with({{3, 7}}), {0}, Record(7, 0, {255, 255, 255, 255}, {65535, 65535, 65535, 65535})}}},
        {"channel 255 sends on all eight, channel 0 first",
         {{with({{0, 255}, {3, 9}}), {0, 1, 2, 3, 4, 5, 6, 7},
           Record(9, 0, {255, 255, 255, 255}, {65535, 65535, 65535, 65535})}}},
        {"channel 6 is bits 1 and 2",
         {{with({{0, 6}, {3, 1}}), {1, 2}, Record(1, 0, {255, 255, 255, 255}, {65535, 65535, 65535, 65535})}}},
        {"a channel without command latches the mask and sends nothing",
         {{with({{0, 0x90}}), {}, {}},
          {with({{3, 2}}), {4, 7}, Record(2, 0, {255, 255, 255, 255}, {65535, 65535, 65535, 65535})}}},
        {"values without command are dropped, not carried to the next command",
         {{with({{4, 10}, {8, 0x34}, {9, 0x12}}), {}, {}},
          {with({{3, 5}}), {0}, Record(5, 0, {255, 255, 255, 255}, {65535, 65535, 65535, 65535})}}},
        {"time 65535 goes out as 0; a real time and odd-offset words pass exactly",
         {{with({{3, 200}, {1, 0x01}, {2, 0x80}, {4, 0}, {5, 1}, {6, 254}, {7, 255},
                 {8, 0x00}, {9, 0x00}, {10, 0xFE}, {11, 0xFF}, {12, 0x34}, {13, 0x12}}),
           {0},
           Record(200, 0x8001, {0, 1, 254, 255}, {0, 65534, 0x1234, 65535})}}},
        {"time 65534 passes",
         {{with({{3, 255}, {1, 0xFE}, {2, 0xFF}}), {0},
           Record(255, 65534, {255, 255, 255, 255}, {65535, 65535, 65535, 65535})}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh machine per case so a mask latched in one case cannot reach the next; host and
        // capture are the fixture's.
        RawMachine fresh(library, &master, &host);
        fresh.Init(nullptr);
        for (const Step& step : c.steps) {
            capture.sent.clear();
            // The block is written straight into the machine's global values before Tick, the way
            // a host fills them.
            std::memcpy(fresh.globalValues(), step.block.data(), 16);
            fresh.Tick();
            // ASSERT stops the test on a count mismatch, so the loop below never indexes past the
            // deliveries.
            ASSERT_EQ(capture.sent.size(), step.channels.size());
            for (size_t i = 0; i < step.channels.size(); ++i) {
                EXPECT_EQ(capture.sent[i].channel, step.channels[i]);
                EXPECT_EQ(capture.sent[i].bytes, step.record);
            }
        }
    }
}

// Only channels 0-7 exist: sends to -1, 8 or 1000, and a null record, deliver nothing, and
// listening outside that range returns -1. The final send on channel 3 shows the Capture was
// listening throughout.
TEST(Castlib, ChannelsOutsideTheRangeAreIgnored) {
    Capture capture;
    c_Broadcast_Params p{};
    p.command = 3;
    SW_Send_Command(-1, &p);
    SW_Send_Command(8, &p);
    SW_Send_Command(1000, &p);
    SW_Send_Command(2, nullptr);
    EXPECT_TRUE(capture.sent.empty());
    EXPECT_EQ(CL_Listen(8, &Capture::Receive, &capture), -1);
    EXPECT_EQ(CL_Listen(-1, &Capture::Receive, &capture), -1);
    SW_Send_Command(3, &p);
    ASSERT_EQ(capture.sent.size(), 1u);
    EXPECT_EQ(capture.sent[0].channel, 3);
}

// Each Mangler writes into the record it was handed, yet both see 42 and the sender's record is
// unchanged, so every listener gets its own copy.
TEST(Castlib, SeveralListenersEachGetTheirOwnCopy) {
    struct Mangler {
        static void Receive(void* ctx, int, const c_Broadcast_Params* p) {
            *static_cast<int*>(ctx) = p->command;
            const_cast<c_Broadcast_Params*>(p)->command = 99;  // must not reach the next listener
        }
    };
    int first = 0, second = 0;
    const int a = CL_Listen(5, &Mangler::Receive, &first);
    const int b = CL_Listen(5, &Mangler::Receive, &second);
    c_Broadcast_Params p{};
    p.command = 42;
    SW_Send_Command(5, &p);
    EXPECT_EQ(first, 42);
    EXPECT_EQ(second, 42);
    EXPECT_EQ(p.command, 42) << "the sender's record is left alone";
    CL_Unlisten(a);
    CL_Unlisten(b);
}
