#include "biquad_section.h"

#include <cmath>

namespace corvane {
namespace {

constexpr double Pi = 3.141592653589793;
constexpr double InverseDesignRate = 0.000022675736961451248;  // 1 / DesignSampleRate

// 10 to the power gain/40: the amplitude at the heart of every design.
double Amplitude(double gainDb) { return std::pow(10.0, gainDb * 0.025); }

double Omega(double frequency) { return (frequency * InverseDesignRate * Pi) * 2.0; }

// The shelves' s = beta * sin(w). For slope in (0, 1] the value under the root is >= 2A.
double ShelfSine(double A, double slope, double w) {
    const double beta = std::sqrt((A * A + 1.0) / slope - (A - 1.0) * (A - 1.0));
    return beta * std::sin(w);
}

// The coefficients widened once per block; every product of two floats is exact in double.
struct Wide {
    double b0, b1, b2, a1, a2;
};

// One sample through one channel's history: the sum in this order at double precision,
// rounded to float once. Forced inline: the block filters make no call per sample.
__attribute__((always_inline)) inline float Step(const Wide& c, BiquadHistory& h, float x) {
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

}  // namespace

void BiquadSection::DesignLowShelf(double gainDb, double frequency, double slope) {
    const double A = Amplitude(gainDb);
    const double w = Omega(frequency);
    const double s = ShelfSine(A, slope, w);
    const double k = std::cos(w);
    const double d = (A + 1.0) + (A - 1.0) * k + s;
    b0 = static_cast<float>(A * ((A + 1.0) - (A - 1.0) * k + s) / d);
    b1 = static_cast<float>(2.0 * A * ((A - 1.0) - (A + 1.0) * k) / d);
    b2 = static_cast<float>(A * ((A + 1.0) - (A - 1.0) * k - s) / d);
    a1 = static_cast<float>(-2.0 * ((A - 1.0) + (A + 1.0) * k) / d);
    a2 = static_cast<float>(((A + 1.0) + (A - 1.0) * k - s) / d);
}

void BiquadSection::DesignHighShelf(double gainDb, double frequency, double slope) {
    const double A = Amplitude(gainDb);
    const double w = Omega(frequency);
    const double s = ShelfSine(A, slope, w);
    const double k = std::cos(w);
    const double d = (A + 1.0) - (A - 1.0) * k + s;
    b0 = static_cast<float>(A * ((A + 1.0) + (A - 1.0) * k + s) / d);
    b1 = static_cast<float>(-2.0 * A * ((A - 1.0) + (A + 1.0) * k) / d);
    b2 = static_cast<float>(A * ((A + 1.0) + (A - 1.0) * k - s) / d);
    a1 = static_cast<float>(2.0 * ((A - 1.0) - (A + 1.0) * k) / d);
    a2 = static_cast<float>(((A + 1.0) - (A - 1.0) * k - s) / d);
}

void BiquadSection::DesignPeak(double gainDb, double centre, double bandwidth) {
    const double A = Amplitude(gainDb);
    const double w = Omega(centre);
    const double alpha = std::sin(w) * bandwidth / (2.0 * centre);
    const double d = 1.0 + alpha / A;
    b0 = static_cast<float>((1.0 + alpha * A) / d);
    b1 = static_cast<float>(-2.0 * std::cos(w) / d);
    a1 = b1;  // one rounding shared by both
    b2 = static_cast<float>((1.0 - alpha * A) / d);
    a2 = static_cast<float>((1.0 - alpha / A) / d);
}

void BiquadSection::ClearHistory() {
    left.in0 = left.in1 = left.out0 = left.out1 = 0.0f;
    right.in0 = right.in1 = right.out0 = right.out1 = 0.0f;
}

// The history is worked on in locals: the buffer may alias nothing of ours, but the compiler
// cannot know that, and would otherwise reload it around every store.
void BiquadSection::ProcessMonoBlock(float* samples, int count) {
    const Wide c{b0, b1, b2, a1, a2};
    BiquadHistory h = left;
    for (int i = 0; i < count; ++i) samples[i] = Step(c, h, samples[i]);
    left = h;
}

void BiquadSection::ProcessStereoBlock(float* frames, int count) {
    const Wide c{b0, b1, b2, a1, a2};
    BiquadHistory l = left, r = right;
    for (int i = 0; i < count; ++i) {
        frames[2 * i] = Step(c, l, frames[2 * i]);
        frames[2 * i + 1] = Step(c, r, frames[2 * i + 1]);
    }
    left = l;
    right = r;
}

}  // namespace corvane
