// A second-order section written out for tests, independent of the machines' BiquadSection:
// the design formulas as stated (A = 10^(gain/40), w at the 44100 Hz design rate, every
// intermediate in double, each coefficient rounded to float when stored) and the per-sample
// recurrence y = ((b2 p2 + b1 p1) + b0 x) - a1 q1 - a2 q2 in double, rounded once.
#pragma once

#include <cmath>
#include <vector>

namespace reference {

enum class Design { LowShelf, HighShelf, Peak };

struct Coefficients {
    float b0, b1, b2, a1, a2;
};

// third: the shelf slope, or the peak's bandwidth in Hz.
inline Coefficients Designed(Design d, double gain, double f, double third) {
    const double A = std::pow(10.0, gain * 0.025);
    const double w = (f * 0.000022675736961451248 * 3.141592653589793) * 2.0;
    const double k = std::cos(w);
    if (d == Design::Peak) {
        const double alpha = std::sin(w) * third / (2.0 * f);
        const double den = 1.0 + alpha / A;
        const float b1 = static_cast<float>(-2.0 * k / den);
        return {static_cast<float>((1.0 + alpha * A) / den), b1,
                static_cast<float>((1.0 - alpha * A) / den), b1,
                static_cast<float>((1.0 - alpha / A) / den)};
    }
    const double beta = std::sqrt((A * A + 1.0) / third - (A - 1.0) * (A - 1.0));
    const double s = beta * std::sin(w);
    if (d == Design::LowShelf) {
        const double den = (A + 1.0) + (A - 1.0) * k + s;
        return {static_cast<float>(A * ((A + 1.0) - (A - 1.0) * k + s) / den),
                static_cast<float>(2.0 * A * ((A - 1.0) - (A + 1.0) * k) / den),
                static_cast<float>(A * ((A + 1.0) - (A - 1.0) * k - s) / den),
                static_cast<float>(-2.0 * ((A - 1.0) + (A + 1.0) * k) / den),
                static_cast<float>(((A + 1.0) + (A - 1.0) * k - s) / den)};
    }
    const double den = (A + 1.0) - (A - 1.0) * k + s;
    return {static_cast<float>(A * ((A + 1.0) + (A - 1.0) * k + s) / den),
            static_cast<float>(-2.0 * A * ((A - 1.0) + (A + 1.0) * k) / den),
            static_cast<float>(A * ((A + 1.0) + (A - 1.0) * k - s) / den),
            static_cast<float>(2.0 * ((A - 1.0) - (A + 1.0) * k) / den),
            static_cast<float>(((A + 1.0) - (A - 1.0) * k - s) / den)};
}

// Stable as stored, by the Jury conditions on the denominator D(z) = 1 + a1/z + a2/z^2:
// D(1) > 0, D(-1) > 0 and a2 < 1. Each sum keeps the sign of its exact value (1 + a1 is exact
// for any float a1 that matters here, and rounding never flips a sign). Finite numerator too.
inline bool Stable(const Coefficients& c) {
    return std::isfinite(c.b0) && std::isfinite(c.b1) && std::isfinite(c.b2) &&
           (1.0 + double(c.a1)) + double(c.a2) > 0.0 && (1.0 - double(c.a1)) + double(c.a2) > 0.0 &&
           double(c.a2) < 1.0;
}

// What the equalisers store: the formulas' design when it is stable; otherwise the first
// stable design on the ladder that climbs from the requested frequency towards 11025 Hz, each
// rung 2^(1/16) times as far from the nearer end of the band (0 or 22050 Hz) as the one
// before, the first at least 2^(1/16) Hz from it; none stable up to 11025 Hz: pass-through.
// `rungs` (if given) receives the number of rungs climbed.
inline Coefficients StableDesigned(Design d, double gain, double f, double third, int* rungs = nullptr) {
    if (rungs != nullptr) *rungs = 0;
    const Coefficients asStated = Designed(d, gain, f, third);
    if (Stable(asStated)) return asStated;
    const bool fromTop = f > 11025.0;
    double distance = fromTop ? 22050.0 - f : f;
    if (!(distance > 1.0)) distance = 1.0;
    for (int rung = 1;; ++rung) {
        distance *= 1.0442737824274138;  // 2^(1/16), multiplied rung by rung
        if (distance > 11025.0) distance = 11025.0;
        const Coefficients c = Designed(d, gain, fromTop ? 22050.0 - distance : distance, third);
        if (rungs != nullptr) *rungs = rung;
        if (Stable(c)) return c;
        if (distance == 11025.0) return {1, 0, 0, 0, 0};
    }
}

// One section with a history per channel, stepped one sample at a time.
struct Section {
    Coefficients c{1, 0, 0, 0, 0};
    float x1[2] = {}, x2[2] = {}, y1[2] = {}, y2[2] = {};

    float Step(float x, int channel) {
        const float y = static_cast<float>(
            ((double(c.b2) * x2[channel] + double(c.b1) * x1[channel]) + double(c.b0) * x) -
            double(c.a1) * y1[channel] - double(c.a2) * y2[channel]);
        x2[channel] = x1[channel], x1[channel] = x;
        y2[channel] = y1[channel], y1[channel] = y;
        return y;
    }
    void Clear() { *this = Section{c}; }
};

// `count` sections in series over interleaved frames (channels 1 or 2).
inline void Run(Section* chain, int count, float* samples, int frames, int channels) {
    for (int i = 0; i < frames; ++i)
        for (int ch = 0; ch < channels; ++ch) {
            float& v = samples[channels * i + ch];
            for (int s = 0; s < count; ++s) v = chain[s].Step(v, ch);
        }
}

inline void Run(std::vector<Section>& chain, float* samples, int frames, int channels) {
    Run(chain.data(), static_cast<int>(chain.size()), samples, frames, channels);
}

}  // namespace reference
