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
        __m128d s = _mm_add_pd(_mm_mul_pd(c.b2, p2), _mm_mul_pd(c.b1, p1));
        s = _mm_add_pd(s, _mm_mul_pd(c.b0, x));
        s = _mm_sub_pd(s, _mm_mul_pd(c.a1, q1));
        s = _mm_sub_pd(s, _mm_mul_pd(c.a2, q2));
        const __m128 y = _mm_cvtpd_ps(s);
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

void MonoWave(BiquadSection* const* sections, int sectionCount, float* samples, int count) {
    MonoCoefficients c[WaveSections];
    MonoHistory h[WaveSections];
    for (int k = 0; k < sectionCount; ++k) {
        const BiquadSection& s = *sections[k];
        c[k] = {s.b0, s.b1, s.b2, s.a1, s.a2};
        h[k].p1 = s.left.in0;
        h[k].p2 = s.left.in1;
        h[k].q1 = s.left.out0;
        h[k].q2 = s.left.out1;
    }
    Wavefront(sectionCount, count, [&](int k, int offset, int n) { MonoRun(c[k], h[k], samples + offset, n); });
    for (int k = 0; k < sectionCount; ++k) {
        BiquadHistory& l = sections[k]->left;
        l.in0 = static_cast<float>(h[k].p1);
        l.in1 = static_cast<float>(h[k].p2);
        l.in2 = static_cast<float>(h[k].p3);
        l.out0 = static_cast<float>(h[k].q1);
        l.out1 = static_cast<float>(h[k].q2);
        l.out2 = static_cast<float>(h[k].q3);
    }
}

}  // namespace

void ProcessMonoCascade(BiquadSection* const* sections, int sectionCount, float* samples, int count) {
    for (int first = 0; first < sectionCount; first += WaveSections)
        MonoWave(sections + first, std::min(WaveSections, sectionCount - first), samples, count);
}

void ProcessStereoCascade(BiquadSection* const* sections, int sectionCount, float* frames, int count) {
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
