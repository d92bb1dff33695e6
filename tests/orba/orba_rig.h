// Valdre ORBA as a host drives it in these tests: loaded with dlopen, one input reported to
// its mixing object before each block, every operation called through a raw table position.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "contract/machine.h"
#include "layer_host.h"
#include "machine_library.h"
#include "test_signal.h"

namespace orba_test {

using namespace tickrack;
using namespace tickrack::test;

enum Param : int { LowCutoff, HighCutoff, LowGain, MidGain, HighGain, Inertia };

inline const MachineLibrary& Library() {
    static const MachineLibrary library("orba");
    return library;
}

class OrbaRig {
public:
    // A new machine after Init, with one input named "in" (mono or stereo).
    explicit OrbaRig(int samplesPerTick, bool stereo = false)
        : master{0, 0, 44100, samplesPerTick}, machine(Library(), &master, &host), stereo_(stereo) {
        machine.Init(nullptr);
        host.AddInput("in", stereo);
    }

    // One tick: the listed parameters carry values, every other field its no-value marker.
    void Tick(const std::vector<std::pair<int, int>>& values = {}) {
        machine.ClearValues();
        for (auto [index, value] : values) machine.SetValue(index, value);
        machine.Tick();
    }

    // One block in place: with WorkInput the host reports `buffer` as the input's samples
    // (amplitude 1), then calls Process, or ProcessMonoToStereo once the mix is stereo.
    bool Block(float* buffer, int frames, int mode = WorkInputOutput) {
        if (mode & WorkInput) host.Mix(buffer, frames, 1.0f);
        if (!stereo_) return machine.Process(buffer, frames, mode);
        float unusedMono[256] = {};
        return machine.ProcessMonoToStereo(unusedMono, buffer, frames, mode);
    }

    // The host reports that the input turned stereo or mono (extension slot 8).
    void SetInputStereo(bool stereo) {
        CallSlot<void>(host.extension(), 8, "in", stereo);
        stereo_ = stereo;
    }

    bool stereo() const { return stereo_; }

    MasterInfo master;
    LayerHost host;
    RawMachine machine;

private:
    bool stereo_;
};

}  // namespace orba_test
