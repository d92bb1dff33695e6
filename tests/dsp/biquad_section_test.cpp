// BiquadSection: designs measured from their coefficients, coefficients against the formulas
// written out here (and against the nearest stable design where the formulas' floats are
// unstable), and the block filters against the recurrence computed here.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "float_bits.h"
#include "dsp/biquad_section.h"
#include "test_signal.h"
#include "tests/parametric_eq/biquad_reference.h"

using corvane::BiquadSection;

namespace {

using reference::Coefficients;
using reference::Design;
using tickrack::test::SameBits;

// Noise on the +-32768 scale.
std::vector<float> Noise(size_t n, uint32_t seed) { return tickrack::test::Noise(n, 32768.0f, seed); }

Coefficients Of(const BiquadSection& s) { return {s.b0, s.b1, s.b2, s.a1, s.a2}; }

BiquadSection Built(Design d, double gain, double frequency, double third) {
    BiquadSection s{};
    if (d == Design::LowShelf) s.DesignLowShelf(gain, frequency, third);
    if (d == Design::HighShelf) s.DesignHighShelf(gain, frequency, third);
    if (d == Design::Peak) s.DesignPeak(gain, frequency, third);
    return s;
}

// |H(e^jw)| in dB at `hz`, evaluated in double at the 44100 Hz design rate.
double ResponseDb(const BiquadSection& s, double hz) {
    const double w = 2.0 * M_PI * hz / 44100.0;
    const std::complex<double> z1 = std::polar(1.0, -w), z2 = z1 * z1;
    const std::complex<double> num = double(s.b0) + double(s.b1) * z1 + double(s.b2) * z2;
    const std::complex<double> den = 1.0 + double(s.a1) * z1 + double(s.a2) * z2;
    return 20.0 * std::log10(std::abs(num / den));
}

bool SameCoefficients(const Coefficients& a, const Coefficients& b) {
    return SameBits(a.b0, b.b0) && SameBits(a.b1, b.b1) && SameBits(a.b2, b.b2) && SameBits(a.a1, b.a1) &&
           SameBits(a.a2, b.a2);
}

void ExpectSameBits(const Coefficients& a, const Coefficients& b) {
    EXPECT_TRUE(SameBits(a.b0, b.b0)) << a.b0 << " vs " << b.b0;
    EXPECT_TRUE(SameBits(a.b1, b.b1)) << a.b1 << " vs " << b.b1;
    EXPECT_TRUE(SameBits(a.b2, b.b2)) << a.b2 << " vs " << b.b2;
    EXPECT_TRUE(SameBits(a.a1, b.a1)) << a.a1 << " vs " << b.a1;
    EXPECT_TRUE(SameBits(a.a2, b.a2)) << a.a2 << " vs " << b.a2;
}

// One channel through the reference section from a zero history.
std::vector<float> Recurrence(const Coefficients& c, std::vector<float> x) {
    std::vector<reference::Section> chain{{c}};
    reference::Run(chain, x.data(), static_cast<int>(x.size()), 1);
    return x;
}

struct DesignCase {
    Design design;
    double gain, frequency, third;  // third: slope (shelves) or bandwidth in Hz (peak)
};

std::string Describe(const DesignCase& c) {
    std::ostringstream text;
    text.precision(17);
    text << (c.design == Design::Peak ? "peak " : c.design == Design::LowShelf ? "low shelf " : "high shelf ")
         << c.gain << " dB at " << c.frequency << " Hz, " << (c.design == Design::Peak ? "bandwidth " : "slope ")
         << c.third;
    return text.str();
}

// Design arguments over the ranges the equalisers can send, ends drawn often: gain -120..120
// dB, frequency 1 Hz from either end of the band up to its middle, slope 1e-4..1, bandwidth
// 1..100000 Hz (all but the gain spread evenly in octaves).
class DesignDraws {
public:
    explicit DesignDraws(uint32_t seed) : random_(seed) {}

    DesignCase Next() {
        const Design design = static_cast<Design>(random_() % 3);
        const double gain = Between(-120.0, 120.0);
        const double distance = Octaves(1.0, 11025.0);
        const double frequency = random_() % 2 ? distance : 22050.0 - distance;
        const double third = design == Design::Peak ? Octaves(1.0, 100000.0) : Octaves(1e-4, 1.0);
        return {design, gain, frequency, third};
    }

private:
    // lo or hi a quarter of the time each, otherwise a uniform draw between them.
    double Between(double lo, double hi) {
        switch (random_() % 4) {
        case 0: return lo;
        case 1: return hi;
        default: return std::uniform_real_distribution<double>(lo, hi)(random_);
        }
    }
    double Octaves(double lo, double hi) { return std::exp2(Between(std::log2(lo), std::log2(hi))); }

    std::mt19937 random_;
};

// Peak magnitudes of what follows a noise burst of 256 samples: over the first 4096 samples
// of silence and over the last 4096 of `silence`.
struct Tail {
    double early = 0.0, late = 0.0;
};

template <class Filter>
Tail TailAfterBurst(Filter&& filter, int silence) {
    std::vector<float> x = Noise(256, 21);
    filter(x);
    Tail tail;
    for (int at = 0; at < silence; at += 256) {
        x.assign(256, 0.0f);
        filter(x);
        double peak = 0.0;
        for (float y : x) peak = std::max(peak, std::isfinite(y) ? double(std::fabs(y)) : HUGE_VAL);
        if (at < 4096) tail.early = std::max(tail.early, peak);
        if (at >= silence - 4096) tail.late = std::max(tail.late, peak);
    }
    return tail;
}

const DesignCase kDesigns[] = {
    {Design::LowShelf, 12.0, 1000.0, 1.0},    {Design::LowShelf, -12.0, 250.0, 0.5},
    {Design::LowShelf, 36.0, 2000.0, 0.1},    {Design::LowShelf, -36.0, 5000.0, 0.01},
    {Design::LowShelf, 6.0, 63.0, 1.0},       {Design::LowShelf, 3.0, 440.0, 0.001},
    {Design::HighShelf, 12.0, 1000.0, 1.0},   {Design::HighShelf, -12.0, 8000.0, 0.5},
    {Design::HighShelf, 36.0, 4000.0, 0.1},   {Design::HighShelf, -36.0, 16000.0, 0.01},
    {Design::HighShelf, 6.0, 16000.0, 1.0},   {Design::HighShelf, -3.0, 1200.0, 0.001},
    {Design::Peak, 12.0, 1000.0, 1000.0},     {Design::Peak, -12.0, 1000.0, 100.0},
    {Design::Peak, 36.0, 2500.0, 2500.0},     {Design::Peak, -36.0, 400.0, 400.0},
    {Design::Peak, 6.0, 125.0, 160.0},        {Design::Peak, -6.0, 6300.0, 6300.0},
    {Design::Peak, 24.0, 10000.0, 20000.0},   {Design::Peak, 3.0, 200.0, 10.0},
};

}  // namespace

TEST(BiquadSection, IsAPlainRecordInTheStatedOrder) {
    BiquadSection s{};
    float* words = reinterpret_cast<float*>(&s);
    EXPECT_EQ(&words[0], &s.left.in0);
    EXPECT_EQ(&words[5], &s.left.out2);
    EXPECT_EQ(&words[6], &s.right.in0);
    EXPECT_EQ(&words[11], &s.right.out2);
    EXPECT_EQ(&words[12], &s.b0);
    EXPECT_EQ(&words[15], &s.a1);
    EXPECT_EQ(&words[16], &s.a2);
}

// Measured from the coefficients: shelves reach G at their own end, G/2 at the corner and 0 dB
// at the other end; a peak reaches G at its centre and 0 dB at both ends. The tolerance covers
// the rounding of the coefficients to float.
TEST(BiquadSection, DesignsMeetTheirResponse) {
    for (const DesignCase& c : kDesigns) {
        SCOPED_TRACE(testing::Message() << int(c.design) << " " << c.gain << " dB " << c.frequency
                                        << " Hz " << c.third);
        const BiquadSection s = Built(c.design, c.gain, c.frequency, c.third);
        const double tolerance = 0.01;
        const double low = ResponseDb(s, 0.0), high = ResponseDb(s, 22050.0);
        const double at = ResponseDb(s, c.frequency);
        switch (c.design) {
        case Design::LowShelf:
            EXPECT_NEAR(low, c.gain, tolerance);
            EXPECT_NEAR(at, c.gain / 2, tolerance);
            EXPECT_NEAR(high, 0.0, tolerance);
            break;
        case Design::HighShelf:
            EXPECT_NEAR(low, 0.0, tolerance);
            EXPECT_NEAR(at, c.gain / 2, tolerance);
            EXPECT_NEAR(high, c.gain, tolerance);
            break;
        case Design::Peak:
            EXPECT_NEAR(low, 0.0, tolerance);
            EXPECT_NEAR(at, c.gain, tolerance);
            EXPECT_NEAR(high, 0.0, tolerance);
            EXPECT_TRUE(SameBits(s.b1, s.a1)) << "b1 and a1 share one rounding";
            break;
        }
    }
}

TEST(BiquadSection, CoefficientsFollowTheFormulas) {
    for (const DesignCase& c : kDesigns) {
        SCOPED_TRACE(testing::Message() << int(c.design) << " " << c.gain << " dB " << c.frequency
                                        << " Hz " << c.third);
        ExpectSameBits(Of(Built(c.design, c.gain, c.frequency, c.third)),
                       reference::Designed(c.design, c.gain, c.frequency, c.third));
    }
}

TEST(BiquadSection, PeakSharesB1WithA1ForAnyInput) {
    for (double gain : {-36.0, -7.3, 0.0, 0.01, 11.1, 36.0})
        for (double centre : {20.0, 125.0, 999.9, 6300.0, 21000.0})
            for (double bandwidth : {1.0, 37.5, 400.0, 50000.0}) {
                const BiquadSection s = Built(Design::Peak, gain, centre, bandwidth);
                EXPECT_TRUE(SameBits(s.b1, s.a1)) << gain << " " << centre << " " << bandwidth;
            }
}

// 0 dB makes every design an identity: b0 = 1, b1 = a1, b2 = a2; the output equals the input
// up to float rounding.
TEST(BiquadSection, ZeroDecibelsIsIdentity) {
    const std::vector<float> x = Noise(512, 7);
    for (const DesignCase& c : kDesigns) {
        SCOPED_TRACE(testing::Message() << int(c.design) << " " << c.frequency << " Hz " << c.third);
        BiquadSection s = Built(c.design, 0.0, c.frequency, c.third);
        EXPECT_EQ(s.b0, 1.0f);
        EXPECT_TRUE(SameBits(s.b1, s.a1));
        EXPECT_TRUE(SameBits(s.b2, s.a2));
        std::vector<float> y = x;
        s.ProcessMonoBlock(y.data(), static_cast<int>(y.size()));
        for (size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(y[i], x[i], 0.02f) << i;
    }
}

// After ClearHistory the filters give exactly the recurrence from a zero history, whatever
// the section held before (in2 and out2 are not cleared, and must not matter), in every block
// size, mono and stereo.
TEST(BiquadSection, FiltersFollowTheRecurrenceInAnyBlockSize) {
    std::vector<float> impulse(300, 0.0f);
    impulse[0] = 32768.0f;
    const std::vector<float> noise = Noise(300, 99), other = Noise(300, 5);
    for (const DesignCase& c : kDesigns) {
        SCOPED_TRACE(testing::Message() << int(c.design) << " " << c.gain << " dB " << c.frequency);
        const Coefficients k = reference::Designed(c.design, c.gain, c.frequency, c.third);
        const std::vector<float> left = Recurrence(k, impulse), noiseOut = Recurrence(k, noise);
        const std::vector<float> right = Recurrence(k, other);
        for (int block : {1, 2, 3, 7, 64, 256, 300}) {
            SCOPED_TRACE(block);
            BiquadSection s;
            std::memset(&s, 0x5A, sizeof s);  // whatever was there before
            if (c.design == Design::LowShelf) s.DesignLowShelf(c.gain, c.frequency, c.third);
            if (c.design == Design::HighShelf) s.DesignHighShelf(c.gain, c.frequency, c.third);
            if (c.design == Design::Peak) s.DesignPeak(c.gain, c.frequency, c.third);
            s.ClearHistory();
            BiquadSection t = s;

            std::vector<float> mono = impulse;
            for (size_t at = 0; at < mono.size(); at += block)
                s.ProcessMonoBlock(&mono[at], static_cast<int>(std::min<size_t>(block, mono.size() - at)));
            for (size_t i = 0; i < mono.size(); ++i) ASSERT_TRUE(SameBits(mono[i], left[i])) << i;

            std::vector<float> frames;
            for (size_t i = 0; i < noise.size(); ++i) frames.insert(frames.end(), {noise[i], other[i]});
            const size_t n = noise.size();
            for (size_t at = 0; at < n; at += block)
                t.ProcessStereoBlock(&frames[2 * at], static_cast<int>(std::min<size_t>(block, n - at)));
            for (size_t i = 0; i < n; ++i) {
                ASSERT_TRUE(SameBits(frames[2 * i], noiseOut[i])) << i;
                ASSERT_TRUE(SameBits(frames[2 * i + 1], right[i])) << i;
            }
            // The history holds the last inputs and outputs, newest first.
            EXPECT_EQ(t.left.in0, noise[n - 1]);
            EXPECT_EQ(t.left.in1, noise[n - 2]);
            EXPECT_EQ(t.left.in2, noise[n - 3]);
            EXPECT_EQ(t.left.out0, noiseOut[n - 1]);
            EXPECT_EQ(t.left.out1, noiseOut[n - 2]);
            EXPECT_EQ(t.left.out2, noiseOut[n - 3]);
            EXPECT_EQ(t.right.out0, right[n - 1]);
        }
    }
}

TEST(BiquadSection, ClearHistoryZeroesTheFourReadValuesOfBothChannels) {
    BiquadSection s;
    std::memset(&s, 0x5A, sizeof s);
    float marker;
    std::memset(&marker, 0x5A, sizeof marker);
    s.ClearHistory();
    for (const corvane::BiquadHistory* h : {&s.left, &s.right}) {
        EXPECT_EQ(h->in0, 0.0f);
        EXPECT_EQ(h->in1, 0.0f);
        EXPECT_EQ(h->out0, 0.0f);
        EXPECT_EQ(h->out1, 0.0f);
        EXPECT_TRUE(SameBits(h->in2, marker)) << "in2 is left alone";
        EXPECT_TRUE(SameBits(h->out2, marker)) << "out2 is left alone";
    }
    EXPECT_TRUE(SameBits(s.b0, marker)) << "coefficients are left alone";
}

TEST(BiquadSection, SilentRightChannelKeepsItsHistoryAtZero) {
    BiquadSection s{};
    s.DesignPeak(12.0, 1000.0, 500.0);
    s.ClearHistory();
    std::vector<float> frames(2 * 256, 0.0f);
    const std::vector<float> left = Noise(256, 3);
    for (int i = 0; i < 256; ++i) frames[2 * i] = left[i];
    s.ProcessStereoBlock(frames.data(), 256);
    for (float v : {s.right.in0, s.right.in1, s.right.in2, s.right.out0, s.right.out1, s.right.out2})
        EXPECT_EQ(v, 0.0f);
    EXPECT_NE(s.left.in0, 0.0f);
    EXPECT_NE(s.left.out0, 0.0f);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(frames[2 * i + 1], 0.0f);
}

// A design with the arguments the section already has, in the middle of a signal, changes
// nothing: the history carries on.
TEST(BiquadSection, RedesignWithSameArgumentsChangesNothing) {
    const std::vector<float> x = Noise(400, 11);
    for (const DesignCase& c : kDesigns) {
        SCOPED_TRACE(testing::Message() << int(c.design) << " " << c.gain << " dB " << c.frequency);
        BiquadSection plain = Built(c.design, c.gain, c.frequency, c.third);
        BiquadSection redesigned = plain;
        std::vector<float> a = x, b = x;
        plain.ProcessMonoBlock(a.data(), 400);
        redesigned.ProcessMonoBlock(b.data(), 150);
        if (c.design == Design::LowShelf) redesigned.DesignLowShelf(c.gain, c.frequency, c.third);
        if (c.design == Design::HighShelf) redesigned.DesignHighShelf(c.gain, c.frequency, c.third);
        if (c.design == Design::Peak) redesigned.DesignPeak(c.gain, c.frequency, c.third);
        redesigned.ProcessMonoBlock(b.data() + 150, 250);
        EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(&plain, &redesigned, sizeof plain), 0);
    }
}

// The per-sample sum ((b2 p2 + b1 p1) + b0 x) - a1 q1 - a2 q2 in exactly this order, in double,
// rounded once: each case gives a different sample under any other order or precision.
TEST(BiquadSection, SumsInTheStatedOrderAtDoublePrecision) {
    const float big = std::ldexp(1.0f, 100);
    struct Case {
        const char* what;
        float b0, b1, b2, a1, a2;
        float in0, in1, out0, out1;  // p1, p2, q1, q2
        float x, y;
    };
    const Case cases[] = {
        {"b2 p2 + b1 p1 first, then b0 x", 1, 1, 1, 0, 0, big, 1, 0, 0, -big, 0},
        {"then b0 x, not b2 p2 last", 1, 1, 1, 0, 0, 0, big, 0, 0, -big, 0},
        {"a1 q1 before a2 q2, one at a time", 1, 1, 1, 1, 1, 0, 1, big, -big, 0, 0},
        {"double, not float", 1, 1, 1, 0, 0, 1, 1 << 30, 0, 0, -(1 << 30), 1},
        {"rounded to float once, at the end", 1, 1, 1, 1, 0, 1 << 24, 1, 1, 0, 0, 1 << 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BiquadSection s{};
        s.b0 = c.b0, s.b1 = c.b1, s.b2 = c.b2, s.a1 = c.a1, s.a2 = c.a2;
        s.left = {c.in0, c.in1, 0, c.out0, c.out1, 0};
        s.right = s.left;
        float mono = c.x, frame[2] = {c.x, c.x};
        BiquadSection t = s;
        s.ProcessMonoBlock(&mono, 1);
        t.ProcessStereoBlock(frame, 1);
        EXPECT_EQ(mono, c.y);
        EXPECT_EQ(frame[0], c.y);
        EXPECT_EQ(frame[1], c.y);
    }
}

// Over many random arguments: a design whose floats are stable as the formulas give them is
// kept bit for bit; any other is the first stable design on the ladder towards the middle of
// the band (reference::StableDesigned). Either way the stored poles lie inside the circle.
TEST(BiquadSection, EveryDesignIsStableAndOnlyUnstableOnesMove) {
    DesignDraws draws(14);
    int moved = 0, passThrough = 0;
    for (int n = 0; n < 20000; ++n) {
        const DesignCase c = draws.Next();
        int rungs = 0;
        const Coefficients expected = reference::StableDesigned(c.design, c.gain, c.frequency, c.third, &rungs);
        const Coefficients got = Of(Built(c.design, c.gain, c.frequency, c.third));
        ASSERT_TRUE(SameCoefficients(got, expected)) << Describe(c) << ", " << rungs << " rungs";
        ASSERT_TRUE(reference::Stable(got)) << Describe(c);
        if (rungs == 0) {
            ASSERT_TRUE(SameCoefficients(got, reference::Designed(c.design, c.gain, c.frequency, c.third)));
        }
        moved += rungs > 0;
        passThrough += rungs > 0 && SameCoefficients(got, {1, 0, 0, 0, 0});
    }
    EXPECT_GT(moved, 2000) << "the draws reach the unstable corners";
    EXPECT_EQ(passThrough, 0) << "within the ranges some frequency is always stable";
}

// Corners whose formula floats put a pole outside the circle: a noise burst through them grows
// without bound. The section moves them by a rung or a few, and the same burst dies away.
TEST(BiquadSection, RunawayCornersMoveInwardsAndDecay) {
    const DesignCase corners[] = {
        {Design::LowShelf, 36.0, 2.0, 1.0},          {Design::LowShelf, 120.0, 1.0, 1.0},
        {Design::HighShelf, 36.0, 22048.0, 1.0},     {Design::HighShelf, -36.0, 2.0, 1.0},
        {Design::LowShelf, -120.0, 22049.0, 1.0},    {Design::HighShelf, 120.0, 22049.0, 1.0},
    };
    for (const DesignCase& c : corners) {
        SCOPED_TRACE(Describe(c));
        const Coefficients stated = reference::Designed(c.design, c.gain, c.frequency, c.third);
        ASSERT_FALSE(reference::Stable(stated));
        int rungs = 0;
        const Coefficients expected = reference::StableDesigned(c.design, c.gain, c.frequency, c.third, &rungs);
        EXPECT_LE(rungs, 4);
        BiquadSection s = Built(c.design, c.gain, c.frequency, c.third);
        EXPECT_TRUE(SameCoefficients(Of(s), expected));

        std::vector<reference::Section> formula{{stated}};
        const Tail runaway = TailAfterBurst([&](std::vector<float>& x) { reference::Run(formula, x.data(), 256, 1); },
                                            88200);
        EXPECT_GT(runaway.late, 1000.0 * runaway.early) << "the formulas' section runs away";
        s.ClearHistory();
        const Tail tail = TailAfterBurst([&](std::vector<float>& x) { s.ProcessMonoBlock(x.data(), 256); }, 88200);
        EXPECT_LT(tail.late, tail.early) << "the section's tail dies away";
    }
}

// Arguments that no equaliser sends within its ranges (a bandwidth or slope of zero or below,
// a non-finite gain or bandwidth) leave no stable frequency: the section passes the signal unchanged
// instead of filling it with NaN or letting it grow.
TEST(BiquadSection, ArgumentsWithoutAStableDesignPassTheSignal) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = HUGE_VAL;
    const DesignCase cases[] = {
        {Design::Peak, 12.0, 1000.0, 0.0},        {Design::Peak, 12.0, 1000.0, -50.0},
        {Design::LowShelf, 12.0, 1000.0, 0.0},    {Design::HighShelf, -12.0, 1000.0, -1.0},
        {Design::LowShelf, nan, 1000.0, 1.0},     {Design::Peak, nan, 1000.0, 100.0},
        {Design::HighShelf, inf, 1000.0, 1.0},    {Design::Peak, 12.0, 1000.0, inf},
    };
    for (const DesignCase& c : cases) {
        SCOPED_TRACE(Describe(c));
        EXPECT_FALSE(reference::Stable(reference::Designed(c.design, c.gain, c.frequency, c.third)));
        ExpectSameBits(Of(Built(c.design, c.gain, c.frequency, c.third)), {1, 0, 0, 0, 0});
    }
}
