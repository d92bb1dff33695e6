// The block kernels of BiquadSection and of cascades of them.
//
// One sample of one channel of one section is
//     y = float(((b2 p2 + b1 p1) + b0 x) - a1 q1 - a2 q2)
// with every term in double: a product of two floats is exact in double, the four sums round
// in this order, and y rounds to float once. Kept in double between samples, the histories
// hold the very values the float history would convert to, so keeping them widened changes
// no bit.
//
// A section's recurrence is a serial chain of about twenty cycles per sample, so a cascade
// run section after section waits on that chain for every frame of every section. Here the
// block is cut into short runs of RunFrames frames and the sections advance as a wavefront:
// in step t, section k filters run t - k, which section k - 1 finished in step t - 1. The
// runs of one step are independent, so the processor overlaps their chains. Every frame
// still meets the sections in order, each on its own history, so the bits do not change.
// Stereo puts left and right in the two lanes of a register; mono puts two neighbouring
// sections there (see PairRun).
//
// Under DAZ a denormal input reads as 0 wherever the plain loop would have read it; the
// records then hold that 0 where the plain loop kept the denormal, which every later read
// under DAZ takes as 0 as well.
#include <emmintrin.h>

#include <algorithm>

#include "dsp/biquad_cascade.h"

namespace corvane {
namespace {

// Frames per run: long enough to keep a section's history in registers for a while, short
// enough that the wavefront fills quickly.
constexpr int RunFrames = 4;
// Sections per wavefront; longer cascades run in consecutive wavefronts of this many.
constexpr int WaveSections = 24;

// One channel pair's history, widened: left in the low lane, right in the high lane.
// p1/q1 newest; p3/q3 are what the record keeps as in2/out2.
struct StereoHistory {
    __m128d p1, p2, p3, q1, q2, q3;
};

struct StereoCoefficients {
    __m128d b0, b1, b2, a1, a2;
};

__m128d Widen(float left, float right) { return _mm_cvtps_pd(_mm_setr_ps(left, right, 0.0f, 0.0f)); }

// The two floats of a widened pair, exactly (each lane holds a float's value).
void Narrow(__m128d v, float& left, float& right) {
    alignas(16) float f[4];
    _mm_store_ps(f, _mm_cvtpd_ps(v));
    left = f[0];
    right = f[1];
}

// The sum of one sample in both lanes, in the order above, still in double.
__attribute__((always_inline)) inline __m128d Sum(const StereoCoefficients& c, __m128d p1, __m128d p2, __m128d q1,
                                                  __m128d q2, __m128d x) {
    __m128d s = _mm_add_pd(_mm_mul_pd(c.b2, p2), _mm_mul_pd(c.b1, p1));
    s = _mm_add_pd(s, _mm_mul_pd(c.b0, x));
    s = _mm_sub_pd(s, _mm_mul_pd(c.a1, q1));
    return _mm_sub_pd(s, _mm_mul_pd(c.a2, q2));
}

// `n` (1..RunFrames) interleaved frames through one section.
__attribute__((always_inline)) inline void StereoRun(const StereoCoefficients& c, StereoHistory& h,
                                                     float* frames, int n) {
    __m128d p1 = h.p1, p2 = h.p2, q1 = h.q1, q2 = h.q2;
    for (int i = 0; i < n; ++i) {
        if (i == n - 1) {  // what p2/q2 hold before the last frame becomes in2/out2
            h.p3 = p2;
            h.q3 = q2;
        }
        __m128i* at = reinterpret_cast<__m128i*>(frames + 2 * i);
        const __m128d x = _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(at)));
        const __m128 y = _mm_cvtpd_ps(Sum(c, p1, p2, q1, q2, x));
        _mm_storel_epi64(at, _mm_castps_si128(y));
        p2 = p1;
        p1 = x;
        q2 = q1;
        q1 = _mm_cvtps_pd(y);
    }
    h.p1 = p1;
    h.p2 = p2;
    h.q1 = q1;
    h.q2 = q2;
}

// One channel's history, widened.
struct MonoHistory {
    double p1, p2, p3, q1, q2, q3;
};

struct MonoCoefficients {
    double b0, b1, b2, a1, a2;
};

__attribute__((always_inline)) inline void MonoRun(const MonoCoefficients& c, MonoHistory& h, float* samples,
                                                   int n) {
    double p1 = h.p1, p2 = h.p2, q1 = h.q1, q2 = h.q2;
    for (int i = 0; i < n; ++i) {
        if (i == n - 1) {
            h.p3 = p2;
            h.q3 = q2;
        }
        const double x = samples[i];
        const float y = static_cast<float>(((c.b2 * p2 + c.b1 * p1) + c.b0 * x) - c.a1 * q1 - c.a2 * q2);
        samples[i] = y;
        p2 = p1;
        p1 = x;
        q2 = q1;
        q1 = y;
    }
    h.p1 = p1;
    h.p2 = p2;
    h.q1 = q1;
    h.q2 = q2;
}

// The wavefront over `sectionCount` (1..WaveSections) sections: run(k, offset, n) filters
// `n` frames from frame `offset` through section k.
template <class Run>
void Wavefront(int sectionCount, int count, const Run& run) {
    const int runs = (count + RunFrames - 1) / RunFrames;
    for (int step = 0; step < runs + sectionCount - 1; ++step) {
        const int first = std::max(0, step - runs + 1), last = std::min(sectionCount - 1, step);
        for (int k = first; k <= last; ++k) {
            const int offset = (step - k) * RunFrames;
            run(k, offset, std::min(RunFrames, count - offset));
        }
    }
}

void StereoWave(BiquadSection* const* sections, int sectionCount, float* frames, int count) {
    StereoCoefficients c[WaveSections];
    StereoHistory h[WaveSections];
    for (int k = 0; k < sectionCount; ++k) {
        const BiquadSection& s = *sections[k];
        c[k] = {_mm_set1_pd(s.b0), _mm_set1_pd(s.b1), _mm_set1_pd(s.b2), _mm_set1_pd(s.a1), _mm_set1_pd(s.a2)};
        h[k].p1 = Widen(s.left.in0, s.right.in0);
        h[k].p2 = Widen(s.left.in1, s.right.in1);
        h[k].q1 = Widen(s.left.out0, s.right.out0);
        h[k].q2 = Widen(s.left.out1, s.right.out1);
    }
    Wavefront(sectionCount, count,
              [&](int k, int offset, int n) { StereoRun(c[k], h[k], frames + 2 * offset, n); });
    for (int k = 0; k < sectionCount; ++k) {
        BiquadSection& s = *sections[k];
        Narrow(h[k].p1, s.left.in0, s.right.in0);
        Narrow(h[k].p2, s.left.in1, s.right.in1);
        Narrow(h[k].p3, s.left.in2, s.right.in2);
        Narrow(h[k].q1, s.left.out0, s.right.out0);
        Narrow(h[k].q2, s.left.out1, s.right.out1);
        Narrow(h[k].q3, s.left.out2, s.right.out2);
    }
}

// Mono pairs sections instead of channels: lane 0 is section A on frame i while lane 1 is
// section B, the next one in the cascade, on frame i - 1, whose input is A's output from the
// step before. The histories are lane-wise, so each lane runs exactly its section's
// arithmetic. A pair's first frame of a block is A's alone and its last is B's alone: those
// steps compute both lanes but keep one (Keep0: lane 0 only, Keep1: lane 1 only).
struct PairHistory {
    __m128d p1, p2, p3, q1, q2, q3;
    __m128d out;  // the last step's outputs; lane 0, A's output, is B's next input
};

enum class Keep { Both, Lane0, Lane1 };

// `next` where the step's kept lanes are, `old` elsewhere.
template <Keep K>
__attribute__((always_inline)) inline __m128d Kept(__m128d old, __m128d next) {
    if (K == Keep::Both) return next;
    if (K == Keep::Lane0) return _mm_move_sd(old, next);
    return _mm_move_sd(next, old);
}

// One step of the pair on inputs `x` (lane 0 for A, lane 1 for B); returns the outputs as
// floats in lanes 0 and 1.
template <Keep K>
__attribute__((always_inline)) inline __m128 PairStep(const StereoCoefficients& c, PairHistory& h, __m128d x) {
    const __m128 y = _mm_cvtpd_ps(Sum(c, h.p1, h.p2, h.q1, h.q2, x));
    const __m128d wide = _mm_cvtps_pd(y);
    if (K != Keep::Both) {  // a lone step is also the lane's last or first: keep in2/out2 too
        h.p3 = Kept<K>(h.p3, h.p2);
        h.q3 = Kept<K>(h.q3, h.q2);
    }
    h.p2 = Kept<K>(h.p2, h.p1);
    h.p1 = Kept<K>(h.p1, x);
    h.q2 = Kept<K>(h.q2, h.q1);
    h.q1 = Kept<K>(h.q1, wide);
    h.out = Kept<K>(h.out, wide);
    return y;
}

float Lane1(__m128 v) { return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1))); }

// Samples [offset, offset + n) of a `count`-sample block through the pair. B writes one
// sample behind A: the sample before `offset` (the previous run's last) is finished here.
__attribute__((always_inline)) inline void PairRun(const StereoCoefficients& c, PairHistory& state,
                                                   float* samples, int offset, int n, int count) {
    PairHistory h = state;
    int i = offset;
    if (i == 0) {
        PairStep<Keep::Lane0>(c, h, _mm_cvtps_pd(_mm_load_ss(samples)));
        i = 1;
    }
    for (; i < offset + n; ++i) {
        if (i == offset + n - 1) {
            h.p3 = h.p2;
            h.q3 = h.q2;
        }
        const __m128d x = _mm_unpacklo_pd(_mm_cvtps_pd(_mm_load_ss(samples + i)), h.out);
        samples[i - 1] = Lane1(PairStep<Keep::Both>(c, h, x));
    }
    if (offset + n == count) samples[count - 1] = Lane1(PairStep<Keep::Lane1>(c, h, _mm_unpacklo_pd(h.out, h.out)));
    state = h;
}

void MonoWave(BiquadSection* const* sections, int sectionCount, float* samples, int count) {
    const int pairs = sectionCount / 2;
    StereoCoefficients c[WaveSections / 2];
    PairHistory h[WaveSections / 2];
    for (int u = 0; u < pairs; ++u) {
        h[u].p3 = h[u].q3 = h[u].out = _mm_setzero_pd();
        const BiquadSection& a = *sections[2 * u];
        const BiquadSection& b = *sections[2 * u + 1];
        c[u] = {_mm_setr_pd(a.b0, b.b0), _mm_setr_pd(a.b1, b.b1), _mm_setr_pd(a.b2, b.b2), _mm_setr_pd(a.a1, b.a1),
                _mm_setr_pd(a.a2, b.a2)};
        h[u].p1 = Widen(a.left.in0, b.left.in0);
        h[u].p2 = Widen(a.left.in1, b.left.in1);
        h[u].q1 = Widen(a.left.out0, b.left.out0);
        h[u].q2 = Widen(a.left.out1, b.left.out1);
    }
    // An odd cascade ends in a section of its own.
    MonoCoefficients lastC{};
    MonoHistory last{};
    const BiquadSection* lone = sectionCount % 2 ? sections[sectionCount - 1] : nullptr;
    if (lone != nullptr) {
        lastC = {lone->b0, lone->b1, lone->b2, lone->a1, lone->a2};
        last = {lone->left.in0, lone->left.in1, 0.0, lone->left.out0, lone->left.out1, 0.0};
    }
    // Units run in order within a step: pair u finishes the sample before its run, which
    // unit u + 1 reads in the same step.
    Wavefront(pairs + (lone != nullptr), count, [&](int u, int offset, int n) {
        if (u < pairs)
            PairRun(c[u], h[u], samples, offset, n, count);
        else
            MonoRun(lastC, last, samples + offset, n);
    });
    for (int u = 0; u < pairs; ++u) {
        BiquadHistory& a = sections[2 * u]->left;
        BiquadHistory& b = sections[2 * u + 1]->left;
        Narrow(h[u].p1, a.in0, b.in0);
        Narrow(h[u].p2, a.in1, b.in1);
        Narrow(h[u].p3, a.in2, b.in2);
        Narrow(h[u].q1, a.out0, b.out0);
        Narrow(h[u].q2, a.out1, b.out1);
        Narrow(h[u].q3, a.out2, b.out2);
    }
    if (lone != nullptr) {
        BiquadHistory& l = sections[sectionCount - 1]->left;
        l.in0 = static_cast<float>(last.p1);
        l.in1 = static_cast<float>(last.p2);
        l.in2 = static_cast<float>(last.p3);
        l.out0 = static_cast<float>(last.q1);
        l.out1 = static_cast<float>(last.q2);
        l.out2 = static_cast<float>(last.q3);
    }
}

}  // namespace

void ProcessMonoCascade(BiquadSection* const* sections, int sectionCount, float* samples, int count) {
    if (count <= 0) return;  // nothing to filter; the histories stay as they are
    for (int first = 0; first < sectionCount; first += WaveSections)
        MonoWave(sections + first, std::min(WaveSections, sectionCount - first), samples, count);
}

void ProcessStereoCascade(BiquadSection* const* sections, int sectionCount, float* frames, int count) {
    if (count <= 0) return;
    for (int first = 0; first < sectionCount; first += WaveSections)
        StereoWave(sections + first, std::min(WaveSections, sectionCount - first), frames, count);
}

void BiquadSection::ProcessMonoBlock(float* samples, int count) {
    BiquadSection* self = this;
    ProcessMonoCascade(&self, 1, samples, count);
}

void BiquadSection::ProcessStereoBlock(float* frames, int count) {
    BiquadSection* self = this;
    ProcessStereoCascade(&self, 1, frames, count);
}

}  // namespace corvane
