// Corvane Expander's stereo work on 256-frame blocks, below the threshold (a gain per frame)
// and above it (frames pass unchanged), loaded and driven by table positions as a host does.
//   BM_Expander/<below>/<through mixer>
// "through mixer": one stereo input reported each block and mixed by the machine's own
// mixer, as the host runs it; otherwise the block is refreshed by a plain copy before each
// call (the copy is part of the figure).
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

// Uniform noise in [-amplitude, amplitude), interleaved stereo.
std::vector<float> Noise(size_t floats, float amplitude) {
    std::vector<float> v(floats);
    uint32_t x = 12345;
    for (auto& s : v) {
        x = x * 1664525u + 1013904223u;
        s = amplitude * static_cast<float>(static_cast<int32_t>(x)) / 2147483648.0f;
    }
    return v;
}

void BM_Expander(benchmark::State& state) {
    const bool below = state.range(0) != 0;
    const bool throughMixer = state.range(1) != 0;
    MachineLibrary library("expander");
    MasterInfo master = StandardMaster();
    LayerHost host;
    RawMachine machine(library, &master, &host);
    machine.Init(nullptr);
    // Below: -6 dB threshold, about 2.24:1, and noise that keeps the envelope between 0.59
    // and 0.85 of the threshold, so every frame is scaled by a gain above 0.
    // Above: -64 dB threshold and far louder noise.
    const int threshold = below ? 47512 : 0;
    const float amplitude = below ? 14000.0f : 30000.0f;
    const int words[4] = {threshold, 16384, 12577, 7452};
    for (int i = 0; i < 4; ++i) machine.SetValue(i, words[i]);
    machine.Tick();
    if (throughMixer) host.AddInput("in", true);

    const std::vector<float> source = Noise(2 * Frames, amplitude);
    std::vector<float> block(2 * Frames);
    float unusedMono[Frames] = {};
    auto run = [&] {
        if (throughMixer)
            host.Mix(source.data(), Frames, 1.0f);
        else
            std::copy(source.begin(), source.end(), block.begin());
        machine.ProcessMonoToStereo(unusedMono, block.data(), Frames, WorkInputOutput);
    };
    for (int i = 0; i < 200; ++i) run();  // let the follower settle
    for (auto _ : state) {
        run();
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Frames);
    state.SetLabel(below ? "below threshold, frames/s" : "above threshold, frames/s");
}

}  // namespace

BENCHMARK(BM_Expander)->ArgNames({"below", "mixer"})->ArgsProduct({{1, 0}, {0, 1}});
