// Corvane Expander hosted as a host runs it: loaded with dlopen, given a LayerHost (whose
// InputMixer the expander does not use: it mixes for itself), initialised, then driven by
// raw table positions.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "float_bits.h"
#include "layer_host.h"
#include "machine_library.h"

namespace expander_test {

using namespace tickrack;
using namespace tickrack::test;

// Raw words of the four global parameters: Threshold, Ratio, Attack, Release.
using Settings = std::array<int, 4>;
constexpr Settings kDefaults{47512, 0, 12577, 7452};

struct ExpanderRig {
    MachineLibrary library{"expander"};
    MasterInfo master = StandardMaster();
    LayerHost host;
    RawMachine machine{library, &master, &host};

    explicit ExpanderRig(DataInput* savedState = nullptr) { machine.Init(savedState); }

    // One tick that carries all four values.
    void Set(const Settings& s) {
        for (int i = 0; i < 4; ++i) machine.SetValue(i, s[i]);
        machine.Tick();
    }

    // `frames` (interleaved) through ProcessMonoToStereo in mode 3 with no input reported, so
    // the machine works on the buffer as given; the tick is cut into blocks of the sizes in
    // `blocks`, taken in turn.
    std::vector<float> Run(std::vector<float> frames, const std::vector<int>& blocks = {256}) {
        const int total = static_cast<int>(frames.size() / 2);
        float unusedMono[256] = {};
        for (int at = 0, b = 0; at < total; b = (b + 1) % static_cast<int>(blocks.size())) {
            const int n = std::min(blocks[b], total - at);
            EXPECT_TRUE(machine.ProcessMonoToStereo(unusedMono, &frames[2 * at], n, WorkInputOutput));
            at += n;
        }
        return frames;
    }
};

// Constant frames (left, right), `count` of them.
inline std::vector<float> Constant(float left, float right, int count) {
    std::vector<float> v(2 * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        v[2 * i] = left;
        v[2 * i + 1] = right;
    }
    return v;
}

}  // namespace expander_test
