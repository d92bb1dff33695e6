// Quinbey protection on 256-sample blocks in work mode 3, loaded and driven by table
// positions as a host does, over noise with a loud spike every 1000 samples so that the
// protector mutes and the envelopes run through their stages.
//   BM_Protection/mode:1  analyse and protect (one track)
//   BM_Protection/mode:2  analyse and five chained envelopes
//   BM_Protection/mode:3  the same with the first track keyed by a fed aux channel (the
//                         host's AB_Feed and AB_ClearFeeds are inside the timing)
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "machine_driver.h"
#include "machine_library.h"
#include "platform/auxbus/auxbus.h"
#include "test_signal.h"

namespace {

using tickrack::bench::BlockFrames;
using tickrack::bench::MachineDriver;

constexpr int AuxChannel = 2;
constexpr int SpikeEvery = 1000;

// Noise within +-amplitude with a spike of 40000 every SpikeEvery samples.
std::vector<float> SpikyNoise(size_t count, float amplitude, uint32_t seed) {
    std::vector<float> v = tickrack::test::Noise(count, amplitude, seed);
    for (size_t i = 0; i < count; i += SpikeEvery) v[i] = 40000.0f;
    return v;
}

void BM_Protection(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    const int tracks = mode == 1 ? 1 : 5;
    tickrack::test::BufferDataInput saved({1, AuxChannel, 0, 0, 0});  // version 1, the aux channel
    MachineDriver driver("protection", 1, mode == 3 ? &saved : nullptr);
    driver.machine().SetTrackCount(tracks);
    driver.Set({mode});
    for (int t = 0; t < tracks; ++t) {
        // Threshold 0 dB (lower on later tracks), Max Delta 100%, Level -6 dB, stages of 100,
        // 400 and 300 samples (unit 2).
        driver.Set({32768 - 4096 * t, 40960, 16384, 100, 400, 300, 2, 2, 2}, 1, t);
    }
    driver.Tick();

    const size_t period = static_cast<size_t>(BlockFrames) * SpikeEvery;  // whole blocks, spikes at varying offsets
    const std::vector<float> source = SpikyNoise(period, 8000.0f, 12345);
    const std::vector<float> aux = SpikyNoise(period, 3000.0f, 777);
    size_t at = 0;
    for (auto _ : state) {
        if (mode == 3) AB_Feed(AuxChannel, aux.data() + at, BlockFrames);
        driver.Process(source.data() + at);
        if (mode == 3) AB_ClearFeeds();
        at = (at + BlockFrames) % period;
    }
    static const char* const labels[] = {"", "analyse + protect, samples/s", "analyse + 5 envelopes, samples/s",
                                         "analyse + 5 envelopes keyed by aux, samples/s"};
    MachineDriver::CountFrames(state, labels[mode]);
}

}  // namespace

BENCHMARK(BM_Protection)->ArgName("mode")->Arg(1)->Arg(2)->Arg(3);
