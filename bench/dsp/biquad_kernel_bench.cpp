// The biquad cascade kernels against the plain scalar loop they replaced, in one process, on
// 256-frame blocks of noise through 3, 7 and 18 sections (the Parametric EQ's smallest,
// EQ-7, the Parametric EQ's largest), mono and stereo. The counter per_frame_section is the
// time per frame (stereo: per left/right pair) per section.
//   BM_Scalar/<sections>/<stereo>   each section over the whole block in turn, one sample at a time
//   BM_Kernel/<sections>/<stereo>   ProcessMonoCascade / ProcessStereoCascade
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/biquad_cascade.h"
#include "test_signal.h"
#include "tests/dsp/scalar_biquad_kernel.h"

namespace {

constexpr int BlockFrames = 256;

template <bool Vectorised>
void BM_Cascade(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const bool stereo = state.range(1) != 0;
    // Alternate cuts and boosts across the band, as an equaliser in use has them.
    std::vector<corvane::BiquadSection> sections(count);
    std::vector<corvane::BiquadSection*> pointers;
    for (int k = 0; k < count; ++k) {
        corvane::BiquadSection& s = sections[k];
        s = {};
        const double frequency = 40.0 * std::pow(2.0, 9.0 * k / std::max(1, count - 1));
        if (k == 0)
            s.DesignLowShelf(6.0, frequency, 0.5);
        else if (k == count - 1)
            s.DesignHighShelf(-4.0, frequency, 0.5);
        else
            s.DesignPeak(k % 2 ? -9.0 : 7.0, frequency, frequency / 2);
        pointers.push_back(&s);
    }
    const int width = stereo ? 2 : 1;
    const std::vector<float> source = tickrack::test::Noise(width * BlockFrames, 12000.0f, 12345);
    std::vector<float> block(source.size());
    for (auto _ : state) {
        std::copy(source.begin(), source.end(), block.begin());
        if (!Vectorised)
            scalar_biquad::ProcessCascade(pointers.data(), count, block.data(), BlockFrames, stereo);
        else if (stereo)
            corvane::ProcessStereoCascade(pointers.data(), count, block.data(), BlockFrames);
        else
            corvane::ProcessMonoCascade(pointers.data(), count, block.data(), BlockFrames);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    const double frameSections = static_cast<double>(state.iterations()) * BlockFrames * count;
    state.counters["per_frame_section"] =
        benchmark::Counter(frameSections, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Arguments(benchmark::internal::Benchmark* b) {
    b->ArgNames({"sections", "stereo"});
    for (int stereo : {0, 1})
        for (int sections : {3, 7, 18}) b->Args({sections, stereo});
}

}  // namespace

BENCHMARK_TEMPLATE(BM_Cascade, false)->Name("BM_Scalar")->Apply(Arguments);
BENCHMARK_TEMPLATE(BM_Cascade, true)->Name("BM_Kernel")->Apply(Arguments);
