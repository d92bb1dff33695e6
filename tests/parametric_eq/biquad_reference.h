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
