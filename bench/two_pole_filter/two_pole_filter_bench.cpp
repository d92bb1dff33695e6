// Pellam's 2p Filter on 256-sample blocks in mode 3, loaded and driven by table positions
// as a host does, with a resonant setting.
//   BM_TwoPoleFilter/<type>/<gliding>
// type 0 low-pass, 1 high-pass. "gliding": the cutoff is always moving (K and g = K*K per
// sample); otherwise K is steady (g once per block).
#include <benchmark/benchmark.h>

#include <vector>

#include "machine_driver.h"
#include "test_signal.h"

namespace {

using tickrack::bench::BlockFrames;
using tickrack::bench::MachineDriver;

// A new cutoff every this many blocks, before the 254-tick glide of the last one ends.
constexpr int BlocksPerRetarget = 4096;

void BM_TwoPoleFilter(benchmark::State& state) {
    const int type = static_cast<int>(state.range(0));
    const bool gliding = state.range(1) != 0;
    MachineDriver driver("two_pole_filter", 1);
    // Type, CutOff 120, Hi Resonance 100, Lo Resonance 40, Inertia 254 ticks or none.
    driver.Set({type, 120, 100, 40, gliding ? 254 : 0});
    driver.Tick();

    const std::vector<float> source = tickrack::test::Noise(BlockFrames, 12000.0f, 12345);
    int blocks = 0;
    bool high = true;
    for (auto _ : state) {
        if (gliding && ++blocks == BlocksPerRetarget) {
            blocks = 0;
            driver.Set({high ? 240 : 0}, 1);  // CutOff
            high = !high;
            driver.Tick();
        }
        driver.Process(source.data());
    }
    MachineDriver::CountFrames(state, type == 0 ? "low-pass, samples/s" : "high-pass, samples/s");
}

}  // namespace

BENCHMARK(BM_TwoPoleFilter)->ArgNames({"type", "gliding"})->ArgsProduct({{0, 1}, {0, 1}});
