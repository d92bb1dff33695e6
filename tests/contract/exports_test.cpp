// Every built machine library exports GetInfo and CreateMachine and nothing else, its
// descriptor is sane enough for a host to lay out the value blocks, and its DescribeValue
// takes any int a host may pass.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "layer_host.h"
#include "machine_library.h"

namespace fs = std::filesystem;
using namespace tickrack;
using namespace tickrack::test;

namespace {

// Runs nm -D --defined-only on the library and keeps the last space-separated field of each output
// line, the symbol name; if popen fails the set is empty and the caller's equality check fails.
std::set<std::string> DefinedDynamicSymbols(const std::string& path) {
    const std::string command = "nm -D --defined-only '" + path + "'";
    std::set<std::string> names;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        const size_t space = s.rfind(' ');
        names.insert(space == std::string::npos ? s : s.substr(space + 1));
    }
    pclose(pipe);
    return names;
}

// Stems of the .so files in TICKRACK_MACHINE_DIR, used as the names MachineLibrary and MachinePath
// take.
std::vector<std::string> BuiltMachines() {
    std::vector<std::string> folders;
    for (const auto& entry : fs::directory_iterator(TICKRACK_MACHINE_DIR))
        if (entry.path().extension() == ".so") folders.push_back(entry.path().stem().string());
    return folders;
}

}  // namespace

TEST(Exports, EveryMachineExportsExactlyTheTwoEntryPoints) {
    const auto folders = BuiltMachines();
    // A build directory without machines fails here instead of passing every loop below with
    // nothing to check.
    ASSERT_FALSE(folders.empty());
    for (const auto& folder : folders) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(DefinedDynamicSymbols(MachinePath(folder)),
                  (std::set<std::string>{"CreateMachine", "GetInfo"}));
    }
}

TEST(Exports, EveryDescriptorIsSane) {
    for (const auto& folder : BuiltMachines()) {
        SCOPED_TRACE(folder);
        MachineLibrary library(folder);
        const MachineInfo& info = library.info();
        EXPECT_TRUE(info.machineType == ControlMachine || info.machineType == EffectMachine);
        EXPECT_TRUE(info.interfaceVersion == 12 || info.interfaceVersion == 14 ||
                    info.interfaceVersion == 15);
        // Only interface versions with the extended record are read through MachineInfoExtended.
        if (HasExtendedRecord(info.interfaceVersion)) {
            EXPECT_EQ(reinterpret_cast<const MachineInfoExtended&>(info).reservedPointer, nullptr);
        }
        EXPECT_TRUE(info.flags == 0 || info.flags == InputMixingFlag);
        EXPECT_LE(info.minTrackCount, info.maxTrackCount);
        // Track parameters exist exactly when a machine can have tracks.
        EXPECT_EQ(info.trackParameterCount == 0, info.maxTrackCount == 0);
        for (int i = 0; i < info.globalParameterCount + info.trackParameterCount; ++i) {
            const ParameterInfo& p = *info.parameterTable[i];
            SCOPED_TRACE(p.name);
            EXPECT_TRUE(p.valueType == ByteParameter || p.valueType == WordParameter);
            // A no-value inside the range could not be told apart from a real value written into
            // the block.
            EXPECT_TRUE(p.noValue < p.minValue || p.noValue > p.maxValue);
            EXPECT_EQ(p.flags, 2);
        }
        for (int i = 0; i < info.attributeCount; ++i) {
            const AttributeInfo& a = *info.attributeTable[i];
            EXPECT_LE(a.minValue, a.defaultValue);
            EXPECT_LE(a.defaultValue, a.maxValue);
        }
        // Two machines from one library must be distinct objects, and slot 0 with DeleteMemoryFlag
        // must hand back the object it freed.
        void* first = library.create();
        void* second = library.create();
        ASSERT_NE(first, nullptr);
        EXPECT_NE(first, second) << "each call makes an independent machine";
        EXPECT_EQ(CallSlot<void*>(first, 0, DeleteMemoryFlag), first) << "slot 0 returns the object";
        CallSlot<void*>(second, 0, DeleteMemoryFlag);
    }
}

// DescribeValue (slot 14) with ints no host should send, on every parameter index and one
// either side: a terminated text or null, and no arithmetic overflow (which the sanitizer
// build turns into a failure).
TEST(Exports, EveryDescribeValueTakesAnyInt) {
    const MasterInfo master = StandardMaster();
    for (const auto& folder : BuiltMachines()) {
        SCOPED_TRACE(folder);
        MachineLibrary library(folder);
        LayerHost host;
        RawMachine machine(library, &master, &host);
        machine.Init(nullptr);
        const int count = library.info().globalParameterCount + library.info().trackParameterCount;
        // Index runs from -1 to count, one past each end of the table. Values sit at both int
        // extremes and just past the 16-bit range; for example INT_MAX - 65534 plus 65535 would
        // overflow.
        for (int index = -1; index <= count; ++index)
            for (int value : {INT_MIN, INT_MIN + 1, -65535, -1, 65535, 65536, INT_MAX - 65534, INT_MAX}) {
                const char* text = machine.DescribeValue(index, value);
                if (text != nullptr) {
                    // A returned text must end within 64 bytes; a null return is allowed.
                    EXPECT_LT(std::strlen(text), 64u) << index << " " << value;
                }
            }
    }
}
