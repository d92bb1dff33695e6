// Valdre ORBA's block work on 256-frame blocks, mono and stereo, loaded and driven by table
// positions as a host does, with a mid notch and uneven band gains. The once-per-100-samples
// glide update runs whether or not the settings still move, so it is part of the figure.
//   BM_Orba/<stereo>/<through mixer>
// "through mixer": one input reported each block and mixed by the host's mixing object, as
// the host runs it; otherwise the block is refreshed by a plain copy before each call.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "layer_host.h"
#include "machine_library.h"

namespace {

using namespace tickrack;
using namespace tickrack::test;

constexpr int Frames = 256;

// Uniform noise in [-amplitude, amplitude).
std::vector<float> Noise(size_t floats, float amplitude) {
    std::vector<float> v(floats);
    uint32_t x = 12345;
    for (auto& s : v) {
        x = x * 1664525u + 1013904223u;
        s = amplitude * static_cast<float>(static_cast<int32_t>(x)) / 2147483648.0f;
    }
    return v;
}

void BM_Orba(benchmark::State& state) {
    const bool stereo = state.range(0) != 0;
    const bool throughMixer = state.range(1) != 0;
    const int channels = stereo ? 2 : 1;
    MachineLibrary library("orba");
    MasterInfo master = StandardMaster();
    LayerHost host;
    RawMachine machine(library, &master, &host);
    machine.Init(nullptr);
    host.AddInput("in", stereo);
    // Low Cutoff 30, High Cutoff 90, Low Gain 180, Mid Gain 0, High Gain 150, Inertia 4 ticks.
    const int values[6] = {30, 90, 180, 0, 150, 40};
    for (int i = 0; i < 6; ++i) machine.SetValue(i, values[i]);
    machine.Tick();

    const std::vector<float> source = Noise(static_cast<size_t>(channels * Frames), 12000.0f);
    std::vector<float> block(source.size());
    float unusedMono[Frames] = {};
    for (auto _ : state) {
        if (throughMixer)
            host.Mix(source.data(), Frames, 1.0f);
        else
            std::copy(source.begin(), source.end(), block.begin());
        if (stereo)
            machine.ProcessMonoToStereo(unusedMono, block.data(), Frames, WorkInputOutput);
        else
            machine.Process(block.data(), Frames, WorkInputOutput);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Frames);
    state.SetLabel(stereo ? "stereo, frames/s" : "mono, frames/s");
}

}  // namespace

BENCHMARK(BM_Orba)->ArgNames({"stereo", "mixer"})->ArgsProduct({{0, 1}, {0, 1}});
