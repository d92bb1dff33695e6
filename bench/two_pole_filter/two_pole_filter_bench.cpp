// Pellam's 2p Filter on 256-sample blocks in mode 3, loaded and driven by table positions
// as a host does, with a resonant setting.
//   BM_TwoPoleFilter/<type>/<gliding>
// type 0 low-pass, 1 high-pass. "gliding": the cutoff is always moving (K and g = K*K per
// sample); otherwise K is steady (g once per block).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "machine_library.h"
#include "test_host.h"

namespace {

using namespace tickrack;
using namespace tickrack::test;

constexpr int Samples = 256;
// A new cutoff every this many blocks, before the 254-tick glide of the last one ends.
constexpr int BlocksPerRetarget = 4096;

// Uniform noise in [-amplitude, amplitude).
std::vector<float> Noise(size_t count, float amplitude) {
    std::vector<float> v(count);
    uint32_t x = 12345;
    for (auto& s : v) {
        x = x * 1664525u + 1013904223u;
        s = amplitude * static_cast<float>(static_cast<int32_t>(x)) / 2147483648.0f;
    }
    return v;
}

void BM_TwoPoleFilter(benchmark::State& state) {
    const int type = static_cast<int>(state.range(0));
    const bool gliding = state.range(1) != 0;
    MachineLibrary library("two_pole_filter");
    MasterInfo master = StandardMaster();
    TestHost host;
    RawMachine machine(library, &master, &host);
    machine.Init(nullptr);
    // Type, CutOff 120, Hi Resonance 100, Lo Resonance 40, Inertia 254 ticks or none.
    const int values[5] = {type, 120, 100, 40, gliding ? 254 : 0};
    for (int i = 0; i < 5; ++i) machine.SetValue(i, values[i]);
    machine.Tick();
    machine.ClearValues();

    const std::vector<float> source = Noise(Samples, 12000.0f);
    std::vector<float> block(Samples);
    int blocks = 0;
    bool high = true;
    for (auto _ : state) {
        if (gliding && ++blocks == BlocksPerRetarget) {
            blocks = 0;
            machine.SetValue(1, high ? 240 : 0);
            high = !high;
            machine.Tick();
            machine.ClearValues();
        }
        std::copy(source.begin(), source.end(), block.begin());
        machine.Process(block.data(), Samples, WorkInputOutput);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Samples);
    state.SetLabel(type == 0 ? "low-pass, samples/s" : "high-pass, samples/s");
}

}  // namespace

BENCHMARK(BM_TwoPoleFilter)->ArgNames({"type", "gliding"})->ArgsProduct({{0, 1}, {0, 1}});
