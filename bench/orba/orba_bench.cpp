// Valdre ORBA's block work on 256-frame blocks, mono and stereo, loaded and driven by table
// positions as a host does, with a mid notch and uneven band gains. The once-per-100-samples
// glide update runs whether or not the settings still move, so it is part of the figure.
//   BM_Orba/<stereo>/<through mixer>
// "through mixer": one input reported each block and mixed by the host's mixing object, as
// the host runs it; otherwise the block is refreshed by a plain copy before each call.
#include <benchmark/benchmark.h>

#include <vector>

#include "machine_driver.h"
#include "test_signal.h"

namespace {

using tickrack::bench::BlockFrames;
using tickrack::bench::MachineDriver;

void BM_Orba(benchmark::State& state) {
    const bool stereo = state.range(0) != 0;
    const bool throughMixer = state.range(1) != 0;
    const int channels = stereo ? 2 : 1;
    MachineDriver driver("orba", channels);
    driver.ConnectInput(throughMixer);  // the input sets the mix mode either way
    // Low Cutoff 30, High Cutoff 90, Low Gain 180, Mid Gain 0, High Gain 150, Inertia 4 ticks.
    driver.Set({30, 90, 180, 0, 150, 40});
    driver.Tick();

    const std::vector<float> source = tickrack::test::Noise(static_cast<size_t>(channels * BlockFrames), 12000.0f, 12345);
    for (auto _ : state) driver.Process(source.data());
    MachineDriver::CountFrames(state, stereo ? "stereo, frames/s" : "mono, frames/s");
}

}  // namespace

BENCHMARK(BM_Orba)->ArgNames({"stereo", "mixer"})->ArgsProduct({{0, 1}, {0, 1}});
