// The plain block filters BiquadSection had before its kernels were vectorised, kept as the
// reference the kernels must equal bit for bit (tests) and as the baseline they are timed
// against (bench). One sample at a time, section after section, on the record's float
// history. Compile with -ffp-contract=off, as the kernels are.
#pragma once

#include "dsp/biquad_section.h"

namespace scalar_biquad {

struct Wide {
    double b0, b1, b2, a1, a2;
};

__attribute__((always_inline)) inline float Step(const Wide& c, corvane::BiquadHistory& h, float x) {
    const float p1 = h.in0, p2 = h.in1, q1 = h.out0, q2 = h.out1;
    const float y = static_cast<float>(((c.b2 * p2 + c.b1 * p1) + c.b0 * x) - c.a1 * q1 - c.a2 * q2);
    h.in2 = p2;
    h.in1 = p1;
    h.in0 = x;
    h.out2 = q2;
    h.out1 = q1;
    h.out0 = y;
    return y;
}

inline void ProcessMonoBlock(corvane::BiquadSection& s, float* samples, int count) {
    const Wide c{s.b0, s.b1, s.b2, s.a1, s.a2};
    corvane::BiquadHistory h = s.left;
    for (int i = 0; i < count; ++i) samples[i] = Step(c, h, samples[i]);
    s.left = h;
}

inline void ProcessStereoBlock(corvane::BiquadSection& s, float* frames, int count) {
    const Wide c{s.b0, s.b1, s.b2, s.a1, s.a2};
    corvane::BiquadHistory l = s.left, r = s.right;
    for (int i = 0; i < count; ++i) {
        frames[2 * i] = Step(c, l, frames[2 * i]);
        frames[2 * i + 1] = Step(c, r, frames[2 * i + 1]);
    }
    s.left = l;
    s.right = r;
}

// The cascade as the equalisers ran it: each section over the whole block in turn.
inline void ProcessCascade(corvane::BiquadSection* const* sections, int sectionCount, float* samples, int count,
                           bool stereo) {
    for (int k = 0; k < sectionCount; ++k)
        if (stereo)
            ProcessStereoBlock(*sections[k], samples, count);
        else
            ProcessMonoBlock(*sections[k], samples, count);
}

}  // namespace scalar_biquad
