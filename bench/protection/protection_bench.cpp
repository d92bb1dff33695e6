// Quinbey protection on 256-sample blocks in work mode 3, loaded and driven by table
// positions as a host does, over noise with a loud spike every 1000 samples so that the
// protector mutes and the envelopes run through their stages.
//   BM_Protection/mode:1  analyse and protect (one track)
//   BM_Protection/mode:2  analyse and five chained envelopes
//   BM_Protection/mode:3  the same with the first track keyed by a fed aux channel (the
//                         host's AB_Feed and AB_ClearFeeds are inside the timing)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "machine_library.h"
#include "platform/auxbus/auxbus.h"
#include "test_host.h"

namespace {

using namespace tickrack;
using namespace tickrack::test;

constexpr int Samples = 256;
constexpr int AuxChannel = 2;
constexpr int SpikeEvery = 1000;

// Noise within +-amplitude with a spike of 40000 every SpikeEvery samples.
std::vector<float> SpikyNoise(size_t count, float amplitude, uint32_t seed) {
    std::vector<float> v(count);
    uint32_t x = seed;
    for (size_t i = 0; i < count; ++i) {
        x = x * 1664525u + 1013904223u;
        v[i] = amplitude * static_cast<float>(static_cast<int32_t>(x)) / 2147483648.0f;
        if (i % SpikeEvery == 0) v[i] = 40000.0f;
    }
    return v;
}

class SavedChannel final : public DataInput {
public:
    void Read(void* dst, int count) override {
        auto* out = static_cast<uint8_t*>(dst);
        for (int i = 0; i < count; ++i) out[i] = at_ < 5 ? bytes_[at_++] : 0;
    }

private:
    const uint8_t bytes_[5] = {1, AuxChannel, 0, 0, 0};
    int at_ = 0;
};

void BM_Protection(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    const int tracks = mode == 1 ? 1 : 5;
    MachineLibrary library("protection");
    MasterInfo master = StandardMaster();
    TestHost host;
    RawMachine machine(library, &master, &host);
    SavedChannel saved;
    machine.Init(mode == 3 ? static_cast<DataInput*>(&saved) : nullptr);
    machine.SetTrackCount(tracks);
    machine.ClearValues();
    machine.SetValue(0, mode);
    for (int t = 0; t < tracks; ++t) {
        // Threshold 0 dB, Level -6 dB, stages of 100, 400 and 300 samples (unit 2).
        const int values[10] = {0, 32768 - 4096 * t, 40960, 16384, 100, 400, 300, 2, 2, 2};
        for (int i = 1; i < 10; ++i) machine.SetValue(i, values[i], t);
    }
    machine.Tick();
    machine.ClearValues();

    const size_t period = static_cast<size_t>(Samples) * SpikeEvery;  // whole blocks, spikes at varying offsets
    const std::vector<float> source = SpikyNoise(period, 8000.0f, 12345);
    const std::vector<float> aux = SpikyNoise(period, 3000.0f, 777);
    std::vector<float> block(Samples);
    size_t at = 0;
    for (auto _ : state) {
        std::copy(source.begin() + static_cast<long>(at), source.begin() + static_cast<long>(at + Samples), block.begin());
        if (mode == 3) AB_Feed(AuxChannel, aux.data() + at, Samples);
        machine.Process(block.data(), Samples, WorkInputOutput);
        if (mode == 3) AB_ClearFeeds();
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
        at = (at + Samples) % period;
    }
    state.SetItemsProcessed(state.iterations() * Samples);
    static const char* const labels[] = {"", "analyse + protect, samples/s", "analyse + 5 envelopes, samples/s",
                                         "analyse + 5 envelopes keyed by aux, samples/s"};
    state.SetLabel(labels[mode]);
}

}  // namespace

BENCHMARK(BM_Protection)->ArgName("mode")->Arg(1)->Arg(2)->Arg(3);
