// The contract's own pieces: value-block reading, table positions of the host objects and
// of the Machine base, and slot 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "contract/machine.h"
#include "contract/value_block.h"
#include "machine_library.h"
#include "test_host.h"

using namespace tickrack;
using namespace tickrack::test;

// Bytes 0x34, 0x12 at offset 1 read as 0x1234 and 0xFE, 0xFF at offset 4 as 65534, so words are
// little-endian and need no alignment.
TEST(ValueBlock, FieldsAreLittleEndianAtAnyOffset) {
    // A byte, then a word at offset 1, a byte at 3, a word at 4.
    const uint8_t block[] = {0x07, 0x34, 0x12, 0xFF, 0xFE, 0xFF};
    const ParameterInfo byteP{ByteParameter, "b", "", 0, 254, 255, 2, 0};
    const ParameterInfo wordP{WordParameter, "w", "", 0, 65534, 65535, 2, 0};
    EXPECT_EQ(ReadField(block + 0, byteP), 7);
    EXPECT_EQ(ReadField(block + 1, wordP), 0x1234);
    EXPECT_EQ(ReadField(block + 3, byteP), 255);
    EXPECT_EQ(ReadField(block + 4, wordP), 65534);

    const ParameterInfo* table[] = {&byteP, &wordP, &byteP, &wordP};
    // PackedSize sums field sizes over a range of the table: 1 + 2 + 1 + 2 = 6 for all four, word
    // + byte = 3 for positions 1 and 2.
    EXPECT_EQ(PackedSize(table, 0, 4), 6u);
    EXPECT_EQ(PackedSize(table, 1, 2), 3u);

    uint8_t out[3] = {};
    // 0xABCD is stored low byte first: 0xCD at out[1], 0xAB at out[2].
    WriteField(out + 1, wordP, 0xABCD);
    EXPECT_EQ(out[1], 0xCD);
    EXPECT_EQ(out[2], 0xAB);
}

TEST(ValueBlock, ANewMachinesBlocksHoldEveryNoValue) {
    // Globals: a byte whose no-value is 0, then a word (65535) at offset 1. Track records of
    // three bytes: a word whose no-value is 0, then a byte (255) at offset 2.
    const ParameterInfo byteZero{ByteParameter, "bz", "", 1, 255, 0, 2, 1};
    const ParameterInfo wordP{WordParameter, "w", "", 0, 65534, 65535, 2, 0};
    const ParameterInfo wordZero{WordParameter, "wz", "", 1, 65535, 0, 2, 1};
    const ParameterInfo byteP{ByteParameter, "b", "", 0, 254, 255, 2, 0};
    const ParameterInfo* table[] = {&byteZero, &wordP, &wordZero, &byteP};
    MachineInfo info{};
    info.maxTrackCount = 2;
    info.globalParameterCount = 2;
    info.trackParameterCount = 2;
    info.parameterTable = table;

    // The 0x5A past each block shows FillNoValues writes exactly 3 global bytes and 2 × 3 track
    // bytes, as maxTrackCount gives two records.
    std::vector<uint8_t> globals(4, 0x5A), tracks(7, 0x5A);  // one byte more than the blocks
    FillNoValues(info, globals.data(), tracks.data());
    EXPECT_EQ(globals, (std::vector<uint8_t>{0, 0xFF, 0xFF, 0x5A}));
    EXPECT_EQ(tracks, (std::vector<uint8_t>{0, 0, 0xFF, 0, 0, 0xFF, 0x5A})) << "both records, nothing after them";

    std::fill(globals.begin(), globals.end(), 0x5A);
    // With a null track block only the globals are filled.
    FillNoValues(info, globals.data(), nullptr);  // no track block: the globals alone
    EXPECT_EQ(globals, (std::vector<uint8_t>{0, 0xFF, 0xFF, 0x5A}));
}

// Calls host slots by table index on a TestHost and checks that each landed in the right recorder:
// slot 2 shows the text, 3 and 4 each bump one counter, 13 records the query, 16 a mixing helper
// request, 29 a registration, 34 returns the machine handle, 35 a parameter report and 39 a
// channel mode.
TEST(HostCallbacksTable, CalledSlotsSitAtTheirPositions) {
    TestHost host;
    void* obj = static_cast<HostCallbacks*>(&host);
    CallSlot<void>(obj, 2, "hello");
    CallSlot<void>(obj, 3);
    CallSlot<void>(obj, 4);
    EXPECT_EQ(CallSlot<int>(obj, 13, 0), 0);
    EXPECT_EQ(CallSlot<MixingHelper*>(obj, 16, -1, -1), nullptr);
    CallSlot<void>(obj, 29, reinterpret_cast<InputExtension*>(0x10));
    EXPECT_EQ(CallSlot<void*>(obj, 34), host.machineHandle);
    CallSlot<void>(obj, 35, host.machineHandle, 2, 3, 1, 500);
    CallSlot<void>(obj, 39, host.machineHandle, 2);

    EXPECT_EQ(host.shownTexts, std::vector<std::string>{"hello"});
    EXPECT_EQ(host.beginCount, 1);
    EXPECT_EQ(host.endCount, 1);
    EXPECT_EQ(host.queried, std::vector<int>{0});
    EXPECT_EQ(host.mixingHelperRequests.size(), 1u);
    EXPECT_EQ(host.registered.size(), 1u);
    ASSERT_EQ(host.parameterReports.size(), 1u);
    EXPECT_EQ(host.parameterReports[0], (ParameterReport{host.machineHandle, 2, 3, 1, 500}));
    ASSERT_EQ(host.channelModes.size(), 1u);
    EXPECT_EQ(host.channelModes[0].second, 2);
}

namespace {

// Counts ProbeMachine destructor runs, so slot 0's destroy step can be seen.
int destroyed = 0;

// A minimal machine whose global values point at its own two-byte block, so header word 1 can be
// compared with it.
class ProbeMachine final : public MachineObject<ProbeMachine> {
public:
    ProbeMachine() { globalValues = block; }
    ~ProbeMachine() { ++destroyed; }
    uint8_t block[2] = {};
};

}  // namespace

TEST(MachineBase, HeaderWordsAndSlotZero) {
    static_assert(sizeof(MasterInfo) == 16, "MasterInfo words 0-3 are int32");
    static_assert(offsetof(MasterInfo, samplesPerSecond) == 8);
    static_assert(offsetof(MasterInfo, samplesPerTick) == 12);

    auto* m = new ProbeMachine();
    void* obj = static_cast<Machine*>(m);
    EXPECT_EQ(obj, static_cast<void*>(m)) << "the table pointer is the object's first word";
    EXPECT_EQ(ObjectWord(obj, 1), m->block);
    m->masterInfo = reinterpret_cast<const MasterInfo*>(0x40);
    m->hostCallbacks = reinterpret_cast<HostCallbacks*>(0x50);
    EXPECT_EQ(ObjectWord(obj, 4), reinterpret_cast<void*>(0x40));
    EXPECT_EQ(ObjectWord(obj, 5), reinterpret_cast<void*>(0x50));

    destroyed = 0;
    // Placement-constructed in stack storage: slot 0 with flag 0 must run the destructor without
    // freeing, and it returns the storage address.
    alignas(ProbeMachine) unsigned char storage[sizeof(ProbeMachine)];
    auto* inPlace = new (storage) ProbeMachine();
    EXPECT_EQ(CallSlot<void*>(inPlace, 0, 0u), static_cast<void*>(storage)) << "flag 0: destroy only";
    EXPECT_EQ(destroyed, 1);
    // With DeleteMemoryFlag the heap object from new is destroyed and freed, ending m's lifetime.
    EXPECT_EQ(CallSlot<void*>(obj, 0, DeleteMemoryFlag), obj);
    EXPECT_EQ(destroyed, 2);
}
