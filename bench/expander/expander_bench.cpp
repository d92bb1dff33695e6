// Corvane Expander's stereo work on 256-frame blocks, below the threshold (a gain per frame)
// and above it (frames pass unchanged), loaded and driven by table positions as a host does.
//   BM_Expander/<below>/<through mixer>
// "through mixer": one stereo input reported each block and mixed by the machine's own
// mixer, as the host runs it; otherwise the block is refreshed by a plain copy before each
// call (the copy is part of the figure).
#include <benchmark/benchmark.h>

#include <vector>

#include "machine_driver.h"
#include "test_signal.h"

namespace {

using tickrack::bench::BlockFrames;
using tickrack::bench::MachineDriver;

void BM_Expander(benchmark::State& state) {
    const bool below = state.range(0) != 0;
    const bool throughMixer = state.range(1) != 0;
    MachineDriver driver("expander", 2);
    // Below: -6 dB threshold, about 2.24:1, and noise that keeps the envelope between 0.59
    // and 0.85 of the threshold, so every frame is scaled by a gain above 0.
    // Above: -64 dB threshold and far louder noise.
    driver.Set({below ? 47512 : 0, 16384, 12577, 7452});
    driver.Tick();
    if (throughMixer) driver.ConnectInput();

    const std::vector<float> source = tickrack::test::Noise(2 * BlockFrames, below ? 14000.0f : 30000.0f, 12345);
    for (int i = 0; i < 200; ++i) driver.Process(source.data());  // let the follower settle
    for (auto _ : state) driver.Process(source.data());
    MachineDriver::CountFrames(state, below ? "below threshold, frames/s" : "above threshold, frames/s");
}

}  // namespace

BENCHMARK(BM_Expander)->ArgNames({"below", "mixer"})->ArgsProduct({{1, 0}, {0, 1}});
