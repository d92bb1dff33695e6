// The Corvane equalisers on 256-frame blocks, in frames per second:
//   BM_Section/<stereo>          one peaking BiquadSection, the block refreshed by a copy
//   BM_Eq7Stereo                 Corvane EQ-7's seven bands, loaded and driven by table
//                                positions, one stereo input mixed by the host's mixing object
//   BM_ParametricEqStereo/<n>    Corvane Parametric EQ with two shelves and n track bands, the same way
// Every section is designed away from 0 dB, so none is an identity.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "layer_host.h"
#include "machine_library.h"
#include "parametric_eq/biquad_section.h"

namespace {

using namespace tickrack;
using namespace tickrack::test;

constexpr int Frames = 256;

// Uniform noise in [-amplitude, amplitude): no silent tails, so no denormal arithmetic.
std::vector<float> Noise(size_t floats, float amplitude) {
    std::vector<float> v(floats);
    uint32_t x = 12345;
    for (auto& s : v) {
        x = x * 1664525u + 1013904223u;
        s = amplitude * static_cast<float>(static_cast<int32_t>(x)) / 2147483648.0f;
    }
    return v;
}

void BM_Section(benchmark::State& state) {
    const bool stereo = state.range(0) != 0;
    corvane::BiquadSection section{};
    section.DesignPeak(9.0, 1000.0, 500.0);
    const std::vector<float> source = Noise(stereo ? 2 * Frames : Frames, 12000.0f);
    std::vector<float> block(source.size());
    for (auto _ : state) {
        std::copy(source.begin(), source.end(), block.begin());
        if (stereo)
            section.ProcessStereoBlock(block.data(), Frames);
        else
            section.ProcessMonoBlock(block.data(), Frames);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Frames);
    state.SetLabel(stereo ? "stereo, frames/s" : "mono, frames/s");
}

// Runs blocks of one stereo input through a layer machine that has been set up.
void RunStereo(benchmark::State& state, RawMachine& machine, LayerHost& host) {
    const std::vector<float> source = Noise(2 * Frames, 12000.0f);
    std::vector<float> block(source.size());
    float unusedMono[Frames] = {};
    for (auto _ : state) {
        host.Mix(source.data(), Frames, 1.0f);
        machine.ProcessMonoToStereo(unusedMono, block.data(), Frames, WorkInputOutput);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Frames);
    state.SetLabel("stereo, frames/s");
}

void BM_Eq7Stereo(benchmark::State& state) {
    MachineLibrary library("eq7");
    MasterInfo master = StandardMaster();
    LayerHost host;
    RawMachine machine(library, &master, &host);
    machine.Init(nullptr);
    host.AddInput("in", true);
    const int gains[7] = {40000, 25000, 36000, 30000, 45000, 20000, 38000};
    for (int i = 0; i < 7; ++i) machine.SetValue(i, gains[i]);
    machine.Tick();
    RunStereo(state, machine, host);
}

void BM_ParametricEqStereo(benchmark::State& state) {
    const int tracks = static_cast<int>(state.range(0));
    MachineLibrary library("parametric_eq");
    MasterInfo master = StandardMaster();
    LayerHost host;
    RawMachine machine(library, &master, &host);
    machine.Init(nullptr);
    host.AddInput("in", true);
    machine.SetTrackCount(tracks);
    const int globals[6] = {40000, 20000, 10000, 25000, 50000, 0};
    for (int i = 0; i < 6; ++i) machine.SetValue(i, globals[i]);
    for (int t = 0; t < tracks; ++t) {
        machine.SetValue(6, t % 2 ? 24000 : 41000, t);  // alternate cuts and boosts
        machine.SetValue(7, 8000 + 3000 * t, t);
        machine.SetValue(8, 20000, t);
    }
    machine.Tick();
    RunStereo(state, machine, host);
}

}  // namespace

BENCHMARK(BM_Section)->ArgName("stereo")->Arg(0)->Arg(1);
BENCHMARK(BM_Eq7Stereo);
BENCHMARK(BM_ParametricEqStereo)->ArgName("tracks")->Arg(1)->Arg(16);
