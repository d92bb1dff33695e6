// The Corvane equalisers on 256-frame blocks, in frames per second:
//   BM_Section/<stereo>          one peaking BiquadSection, the block refreshed by a copy
//   BM_Eq7Stereo                 Corvane EQ-7's seven bands, loaded and driven by table
//                                positions, one stereo input mixed by the host's mixing object
//   BM_ParametricEqStereo/<n>    Corvane Parametric EQ with two shelves and n track bands, the same way
// Every section is designed away from 0 dB, so none is an identity.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "machine_driver.h"
#include "dsp/biquad_section.h"
#include "test_signal.h"

namespace {

using tickrack::bench::BlockFrames;
using tickrack::bench::MachineDriver;
using tickrack::test::Noise;

void BM_Section(benchmark::State& state) {
    const bool stereo = state.range(0) != 0;
    corvane::BiquadSection section{};
    section.DesignPeak(9.0, 1000.0, 500.0);
    const std::vector<float> source = Noise(stereo ? 2 * BlockFrames : BlockFrames, 12000.0f, 12345);
    std::vector<float> block(source.size());
    for (auto _ : state) {
        std::copy(source.begin(), source.end(), block.begin());
        if (stereo)
            section.ProcessStereoBlock(block.data(), BlockFrames);
        else
            section.ProcessMonoBlock(block.data(), BlockFrames);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    MachineDriver::CountFrames(state, stereo ? "stereo, frames/s" : "mono, frames/s");
}

// Runs blocks of one stereo input through a layer machine that has been set up.
void RunStereo(benchmark::State& state, MachineDriver& driver) {
    const std::vector<float> source = Noise(2 * BlockFrames, 12000.0f, 12345);
    for (auto _ : state) driver.Process(source.data());
    MachineDriver::CountFrames(state, "stereo, frames/s");
}

void BM_Eq7Stereo(benchmark::State& state) {
    MachineDriver driver("eq7", 2);
    driver.ConnectInput();
    driver.Set({40000, 25000, 36000, 30000, 45000, 20000, 38000});
    driver.Tick();
    RunStereo(state, driver);
}

void BM_ParametricEqStereo(benchmark::State& state) {
    const int tracks = static_cast<int>(state.range(0));
    MachineDriver driver("parametric_eq", 2);
    driver.ConnectInput();
    driver.machine().SetTrackCount(tracks);
    driver.Set({40000, 20000, 10000, 25000, 50000, 0});
    for (int t = 0; t < tracks; ++t)  // Gain, Freq., BWidth; alternate cuts and boosts
        driver.Set({t % 2 ? 24000 : 41000, 8000 + 3000 * t, 20000}, 6, t);
    driver.Tick();
    RunStereo(state, driver);
}

}  // namespace

BENCHMARK(BM_Section)->ArgName("stereo")->Arg(0)->Arg(1);
BENCHMARK(BM_Eq7Stereo);
BENCHMARK(BM_ParametricEqStereo)->ArgName("tracks")->Arg(1)->Arg(16);
