// A machine driven for a benchmark the way a host drives it: loaded with dlopen, Init, value
// blocks written and Tick called, then blocks of 256 frames in work mode 3 through the raw
// table positions.
//
//   MachineDriver driver("orba", 2);
//   driver.ConnectInput();              // blocks mixed through the machine's mixing object
//   driver.Set({30, 90, 180, 0, 150, 40});
//   driver.Tick();
//   const std::vector<float> source = test::Noise(2 * BlockFrames, 12000.0f, 12345);
//   for (auto _ : state) driver.Process(source.data());
//   MachineDriver::CountFrames(state, "stereo, frames/s");
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "contract/machine.h"
#include "layer_host.h"
#include "machine_library.h"
#include "test_host.h"

namespace tickrack::bench {

constexpr int BlockFrames = 256;

class MachineDriver {
public:
    // A machine of library `folder` after Init (with `savedState`, if any); `channels` 1 runs
    // its blocks through Process, 2 through ProcessMonoToStereo. Every value field starts as
    // its no-value, as a host writes it before a tick.
    MachineDriver(const std::string& folder, int channels, DataInput* savedState = nullptr)
        : library_(folder), machine_(library_, &master_, &host_), channels_(channels),
          block_(static_cast<size_t>(channels) * BlockFrames) {
        machine_.Init(savedState);
        machine_.ClearValues();
    }

    test::RawMachine& machine() { return machine_; }

    // Reports one input named "in" (stereo when the driver is). With `mixEachBlock` each
    // block's source is then mixed through the machine's mixing object, as the host runs a
    // layer machine; otherwise it is still copied into the block, which the machine works on
    // as given.
    void ConnectInput(bool mixEachBlock = true) {
        host_.AddInput("in", channels_ == 2);
        mixed_ = mixEachBlock;
    }

    // Writes `values` into parameters `first`, `first` + 1, ... of track `track`.
    void Set(std::initializer_list<int> values, int first = 0, int track = 0) {
        int index = first;
        for (int value : values) machine_.SetValue(index++, value, track);
    }

    // Ticks with what Set wrote, then writes every field back to its no-value for the next tick.
    void Tick() {
        machine_.Tick();
        machine_.ClearValues();
    }

    // One block of `source` (channels x BlockFrames floats) in mode 3.
    void Process(const float* source) {
        if (mixed_)
            host_.Mix(source, BlockFrames, 1.0f);
        else
            std::copy(source, source + block_.size(), block_.begin());
        if (channels_ == 2)
            machine_.ProcessMonoToStereo(unusedMono_, block_.data(), BlockFrames, WorkInputOutput);
        else
            machine_.Process(block_.data(), BlockFrames, WorkInputOutput);
        benchmark::DoNotOptimize(block_.data());
        benchmark::ClobberMemory();
    }

    // Items are frames, one block per iteration; `label` names the case.
    static void CountFrames(benchmark::State& state, const char* label) {
        state.SetItemsProcessed(state.iterations() * BlockFrames);
        state.SetLabel(label);
    }

private:
    test::MachineLibrary library_;
    MasterInfo master_ = test::StandardMaster();
    test::LayerHost host_;  // hands out a real InputMixer to machines that ask the host for one
    test::RawMachine machine_;
    int channels_;
    bool mixed_ = false;
    std::vector<float> block_;
    float unusedMono_[BlockFrames] = {};
};

}  // namespace tickrack::bench
