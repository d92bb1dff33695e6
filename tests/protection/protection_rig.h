// Quinbey protection loaded from its library and driven the way a host drives it, with the
// parameter indices, raw values and aux channels written out as the host sees them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "machine_library.h"
#include "platform/auxbus/auxbus.h"
#include "test_host.h"

namespace quinbey::test {

using namespace tickrack;
using namespace tickrack::test;

// Parameter indices (0 global, 1-9 per track).
enum : int { Mode = 0, Threshold, MaxDelta, Level, Attack, Sustain, Release, AttackUnit, SustainUnit, ReleaseUnit };
// Unit values.
enum : int { UnitTicks = 0, UnitTicksBy256, UnitSamples, UnitMs, UnitSeconds };

struct Value {
    int index;
    int32_t value;
    int track = 0;
};

class ProtectionRig {
public:
    explicit ProtectionRig(MasterInfo timing = StandardMaster(), HostCallbacks* host = nullptr)
        : master(timing), machine(library, &master, host != nullptr ? host : &ownHost) {}

    // Init (with saved state if any bytes are given) and the host's first track count.
    void Start(int tracks = 1, std::vector<uint8_t> saved = {}) {
        if (saved.empty()) {
            machine.Init(nullptr);
        } else {
            BufferDataInput in(std::move(saved));
            machine.Init(&in);
        }
        machine.SetTrackCount(tracks);
    }

    // Init with saved state naming `channel` as the aux channel.
    void StartKeyed(int tracks, int channel) { Start(tracks, {1, uint8_t(channel), 0, 0, 0}); }

    // One tick that carries `values` and "no value" everywhere else.
    void Tick(const std::vector<Value>& values) {
        machine.ClearValues();
        for (const Value& v : values) machine.SetValue(v.index, v.value, v.track);
        machine.Tick();
    }

    // Stage times in samples for one track.
    void SetStages(int track, int attack, int sustain, int release) {
        Tick({{Attack, attack, track}, {Sustain, sustain, track}, {Release, release, track},
              {AttackUnit, UnitSamples, track}, {SustainUnit, UnitSamples, track},
              {ReleaseUnit, UnitSamples, track}});
    }

    // Processes `in` in work mode 3, `block` samples per call; `aux` (if given) is fed to
    // `auxChannel` before each block, the way the host feeds the bus.
    std::vector<float> Run(std::vector<float> in, int block = 256, int auxChannel = -1,
                           const std::vector<float>& aux = {}) {
        for (size_t at = 0; at < in.size(); at += static_cast<size_t>(block)) {
            const int n = static_cast<int>(std::min(in.size() - at, static_cast<size_t>(block)));
            if (auxChannel >= 0) AB_Feed(auxChannel, aux.data() + at, n);
            EXPECT_TRUE(machine.Process(in.data() + at, n, WorkInputOutput));
            AB_ClearFeeds();
        }
        return in;
    }

    std::string Report() {
        const size_t before = ownHost.shownTexts.size();
        machine.Command(0);
        return ownHost.shownTexts.size() > before ? ownHost.shownTexts.back() : std::string("(nothing shown)");
    }

    std::vector<uint8_t> Saved() {
        VectorDataOutput out;
        machine.Save(&out);
        return out.bytes;
    }

    MachineLibrary library{"protection"};
    MasterInfo master;
    TestHost ownHost;
    RawMachine machine;
};

// A sequence of `n` copies of `v`.
inline std::vector<float> Constant(size_t n, float v) { return std::vector<float>(n, v); }

// `base` with `value` at `at` (and more pairs).
inline std::vector<float> With(std::vector<float> base, std::initializer_list<std::pair<size_t, float>> set) {
    for (auto [at, v] : set) base[at] = v;
    return base;
}

}  // namespace quinbey::test
