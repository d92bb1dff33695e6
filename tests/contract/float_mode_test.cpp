// Machines process under flush-to-zero and denormals-are-zero whatever their caller runs
// with: a loud burst followed by silence decays without one denormal sample on the way, with
// the caller's flags off, and the caller's MXCSR is what it was after every call.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "contract/float_mode.h"
#include "layer_host.h"
#include "machine_library.h"
#include "test_signal.h"

using namespace tickrack;
using namespace tickrack::test;

namespace {

bool IsDenormal(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return (bits & 0x7F800000u) == 0 && (bits & 0x007FFFFFu) != 0;
}

struct TailCase {
    const char* folder;
    std::vector<std::pair<int, int>> values;  // parameter index, raw value
};

// Settings whose filters ring: a resonant low-pass, equaliser bands away from 0 dB, ORBA's
// crossovers, the expander's follower and protection's analysis at their defaults.
const TailCase kTailCases[] = {
    {"two_pole_filter", {{1, 40}, {2, 120}, {3, 120}}},
    {"eq7", {{0, 40000}, {1, 25000}, {2, 36000}, {3, 30000}, {4, 45000}, {5, 20000}, {6, 38000}}},
    {"parametric_eq", {{0, 40000}, {1, 20000}, {2, 10000}, {3, 25000}, {4, 50000}, {5, 0}}},
    {"orba", {}},
    {"expander", {}},
    {"protection", {}},
};

TEST(FloatMode, SilentTailsHaveNoDenormalsThoughTheCallerLeavesTheFlagsOff) {
    const MxcsrScope caller(MxcsrDefault);  // plain IEEE, as a host that never sets the flags
    const MasterInfo master = StandardMaster();
    constexpr int Block = 256, Blocks = 400;  // a burst, then about 2.3 s of silence
    const std::vector<float> burst = Noise(2 * Block, 30000.0f, 3);
    const std::vector<float> silence(2 * Block, 0.0f);
    for (const TailCase& c : kTailCases) {
        SCOPED_TRACE(c.folder);
        MachineLibrary library(c.folder);
        LayerHost host;
        RawMachine machine(library, &master, &host);
        machine.Init(nullptr);
        const bool layer = host.extension() != nullptr;
        if (layer) host.AddInput("in", false);
        machine.ClearValues();
        for (const auto& [index, value] : c.values) machine.SetValue(index, value);
        machine.Tick();
        const int changes = MxcsrControlChanges();
        long denormals = 0;
        std::vector<float> mono(Block), stereo(2 * Block);
        for (int b = 0; b < Blocks; ++b) {
            if (b > 0 && b % 20 == 0) {  // a tick with nothing new every 20 blocks
                machine.ClearValues();
                machine.Tick();
            }
            const std::vector<float>& in = b == 0 ? burst : silence;
            std::copy(in.begin(), in.begin() + Block, mono.begin());
            if (layer) host.Mix(mono.data(), Block, 1.0f);
            if (layer && host.announcedMode() == 2) {
                machine.ProcessMonoToStereo(mono.data(), stereo.data(), Block, WorkInputOutput);
                for (float v : stereo) denormals += IsDenormal(v);
            } else {
                machine.Process(mono.data(), Block, WorkInputOutput);
                for (float v : mono) denormals += IsDenormal(v);
            }
            ASSERT_EQ(_mm_getcsr() & ~0x3Fu, MxcsrDefault) << "block " << b;
        }
        EXPECT_EQ(denormals, 0);
        EXPECT_EQ(MxcsrControlChanges(), changes);
    }
}

}  // namespace
