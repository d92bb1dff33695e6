#include "dsp/biquad_section.h"

#include <algorithm>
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

// The five stored coefficients of one design.
struct Coefficients {
    float b0, b1, b2, a1, a2;
};

// The design formulas: every term in double, each coefficient rounded to float once.
Coefficients LowShelf(double gainDb, double frequency, double slope) {
    const double A = Amplitude(gainDb);
    const double w = Omega(frequency);
    const double s = ShelfSine(A, slope, w);
    const double k = std::cos(w);
    const double d = (A + 1.0) + (A - 1.0) * k + s;
    return {static_cast<float>(A * ((A + 1.0) - (A - 1.0) * k + s) / d),
            static_cast<float>(2.0 * A * ((A - 1.0) - (A + 1.0) * k) / d),
            static_cast<float>(A * ((A + 1.0) - (A - 1.0) * k - s) / d),
            static_cast<float>(-2.0 * ((A - 1.0) + (A + 1.0) * k) / d),
            static_cast<float>(((A + 1.0) + (A - 1.0) * k - s) / d)};
}

Coefficients HighShelf(double gainDb, double frequency, double slope) {
    const double A = Amplitude(gainDb);
    const double w = Omega(frequency);
    const double s = ShelfSine(A, slope, w);
    const double k = std::cos(w);
    const double d = (A + 1.0) - (A - 1.0) * k + s;
    return {static_cast<float>(A * ((A + 1.0) + (A - 1.0) * k + s) / d),
            static_cast<float>(-2.0 * A * ((A - 1.0) + (A + 1.0) * k) / d),
            static_cast<float>(A * ((A + 1.0) + (A - 1.0) * k - s) / d),
            static_cast<float>(2.0 * ((A - 1.0) - (A + 1.0) * k) / d),
            static_cast<float>(((A + 1.0) - (A - 1.0) * k - s) / d)};
}

Coefficients Peak(double gainDb, double centre, double bandwidth) {
    const double A = Amplitude(gainDb);
    const double w = Omega(centre);
    const double alpha = std::sin(w) * bandwidth / (2.0 * centre);
    const double d = 1.0 + alpha / A;
    const float b1 = static_cast<float>(-2.0 * std::cos(w) / d);  // a1 shares this rounding
    return {static_cast<float>((1.0 + alpha * A) / d), b1, static_cast<float>((1.0 - alpha * A) / d), b1,
            static_cast<float>((1.0 - alpha / A) / d)};
}

// Poles strictly inside the unit circle, judged on the floats as stored: for the denominator
// 1 + a1 z^-1 + a2 z^-2 that is |a2| < 1 and |a1| < 1 + a2. Both comparisons are exact in
// double (|a1| - 1 is exact for any float |a1| >= 2^-29, and below that no float a2 > -1 lies
// between |a1| - 1 and its rounding). A non-finite coefficient fails too. No margin is added:
// a design just inside the circle decays in the float recurrence (at worst it settles into a
// limit cycle at rounding level); only designs on or outside it grow.
bool IsStable(const Coefficients& c) {
    return std::isfinite(c.b0) && std::isfinite(c.b1) && std::isfinite(c.b2) && std::fabs(double{c.a2}) < 1.0 &&
           std::fabs(double{c.a1}) - 1.0 < double{c.a2};
}

// Near 0 Hz and near half the design rate, extreme gains, slopes or bandwidths leave a margin
// smaller than one float rounding, and the stored coefficients can put a pole on or outside
// the unit circle: the section then rings forever or grows without bound. Only such a design
// is replaced, by the first stable one on a ladder of frequencies that climbs from the
// requested one towards the middle of the band: each rung multiplies the distance from the
// nearer end of the band (0 Hz or half the design rate) by 2^(1/16), starting from at least
// 1 Hz. A design that is stable as computed is kept bit for bit. The ladder reaches the
// middle within MaxRungs rungs (a few designs at most, as a rule; it runs only when a design
// is made, never per sample); a design that is unstable even there (possible only for
// arguments outside every machine's ranges: a slope or bandwidth <= 0, a non-finite value)
// passes the signal unchanged.
constexpr double Nyquist = DesignSampleRate / 2.0;
constexpr double Middle = Nyquist / 2.0;
constexpr double RungRatio = 1.0442737824274138;  // 2^(1/16)
constexpr double FirstDistance = 1.0;             // Hz from the nearer end
constexpr int MaxRungs = 16 * 14;                 // 2^14 Hz lies beyond the middle
constexpr Coefficients PassThrough = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f};

template <class Formula>
Coefficients NearestStable(const Formula& formula, double frequency) {
    const Coefficients asComputed = formula(frequency);
    if (IsStable(asComputed)) return asComputed;
    const bool upper = frequency > Middle;
    double distance = upper ? Nyquist - frequency : frequency;
    if (!(distance >= FirstDistance)) distance = FirstDistance;  // also outside the band, or NaN
    for (int rung = 0; rung < MaxRungs; ++rung) {
        distance = std::min(distance * RungRatio, Middle);
        const Coefficients moved = formula(upper ? Nyquist - distance : distance);
        if (IsStable(moved)) return moved;
        if (distance == Middle) break;
    }
    return PassThrough;
}

void Store(BiquadSection& section, const Coefficients& c) {
    section.b0 = c.b0;
    section.b1 = c.b1;
    section.b2 = c.b2;
    section.a1 = c.a1;
    section.a2 = c.a2;
}

}  // namespace

void BiquadSection::DesignLowShelf(double gainDb, double frequency, double slope) {
    Store(*this, NearestStable([=](double f) { return LowShelf(gainDb, f, slope); }, frequency));
}

void BiquadSection::DesignHighShelf(double gainDb, double frequency, double slope) {
    Store(*this, NearestStable([=](double f) { return HighShelf(gainDb, f, slope); }, frequency));
}

void BiquadSection::DesignPeak(double gainDb, double centre, double bandwidth) {
    Store(*this, NearestStable([=](double f) { return Peak(gainDb, f, bandwidth); }, centre));
}

void BiquadSection::ClearHistory() {
    left.in0 = left.in1 = left.out0 = left.out1 = 0.0f;
    right.in0 = right.in1 = right.out0 = right.out1 = 0.0f;
}

}  // namespace corvane
