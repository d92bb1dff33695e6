// BiquadSection: designs measured from their coefficients, coefficients against the formulas
// written out here, and the block filters against the recurrence computed here.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

#include "float_bits.h"
#include "parametric_eq/biquad_section.h"
#include "test_signal.h"
#include "tests/parametric_eq/biquad_reference.h"

using corvane::BiquadSection;

namespace {

using reference::Coefficients;
using reference::Design;
using tickrack::test::SameBits;

// Noise on the +-32768 scale.
std::vector<float> Noise(size_t n, uint32_t seed) { return tickrack::test::Noise(n, 32768.0f, seed); }

// Gathers the five coefficients in the reference's order and leaves the history out, so a section
// can be compared bit for bit with reference::Designed or fed to Recurrence.
Coefficients Of(const BiquadSection& s) { return {s.b0, s.b1, s.b2, s.a1, s.a2}; }

// Starts from a value-initialised (all-zero) section and calls exactly the one design method that
// `d` selects, passing `third` through as the slope or the bandwidth.
BiquadSection Built(Design d, double gain, double frequency, double third) {
    BiquadSection s{};
    if (d == Design::LowShelf) s.DesignLowShelf(gain, frequency, third);
    if (d == Design::HighShelf) s.DesignHighShelf(gain, frequency, third);
    if (d == Design::Peak) s.DesignPeak(gain, frequency, third);
    return s;
}

// |H(e^jw)| in dB at `hz`, evaluated in double at the 44100 Hz design rate.
double ResponseDb(const BiquadSection& s, double hz) {
    // The angle in radians per sample at the 44100 Hz rate: 0 Hz gives z1 = 1 (DC) and 22050 Hz
    // gives w = pi, so z1 = -1; those are the two ends the response test reads.
    const double w = 2.0 * M_PI * hz / 44100.0;
    const std::complex<double> z1 = std::polar(1.0, -w), z2 = z1 * z1;
    // H is evaluated at z^-1 = e^-jw in double from the stored float coefficients, so the
    // measurement sees the float rounding and no rounding of its own.
    const std::complex<double> num = double(s.b0) + double(s.b1) * z1 + double(s.b2) * z2;
    const std::complex<double> den = 1.0 + double(s.a1) * z1 + double(s.a2) * z2;
    return 20.0 * std::log10(std::abs(num / den));
}

// Compares bit patterns, so a one-ulp difference or a differing zero sign fails; each field
// reports its own pair of values.
void ExpectSameBits(const Coefficients& a, const Coefficients& b) {
    EXPECT_TRUE(SameBits(a.b0, b.b0)) << a.b0 << " vs " << b.b0;
    EXPECT_TRUE(SameBits(a.b1, b.b1)) << a.b1 << " vs " << b.b1;
    EXPECT_TRUE(SameBits(a.b2, b.b2)) << a.b2 << " vs " << b.b2;
    EXPECT_TRUE(SameBits(a.a1, b.a1)) << a.a1 << " vs " << b.a1;
    EXPECT_TRUE(SameBits(a.a2, b.a2)) << a.a2 << " vs " << b.a2;
}

// One channel through the reference section from a zero history.
std::vector<float> Recurrence(const Coefficients& c, std::vector<float> x) {
    // A one-section chain with a zero history; `x` is taken by value and filtered in place, so the
    // caller's signal is left as it was.
    std::vector<reference::Section> chain{{c}};
    reference::Run(chain, x.data(), static_cast<int>(x.size()), 1);
    return x;
}

struct DesignCase {
    Design design;
    double gain, frequency, third;  // third: slope (shelves) or bandwidth in Hz (peak)
};

// Gains of both signs up to 36 dB, slopes as small as 0.001, and peak bandwidths from 10 to 20000
// Hz; every design test loops over all twenty cases.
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

// Reading the section as consecutive floats fixes its layout: the left history at words 0-5, the
// right at 6-11 and the coefficients from word 12, with a2 at word 16.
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
        // The tolerance is in dB; at 0 Hz the response is (b0 + b1 + b2) / (1 + a1 + a2), and at
        // 22050 Hz the odd terms change sign.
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
            // In the peak formulas both b1 and a1 are -2k/den, so a single float rounding serves
            // both and their bits must match.
            EXPECT_TRUE(SameBits(s.b1, s.a1)) << "b1 and a1 share one rounding";
            break;
        }
    }
}

TEST(BiquadSection, CoefficientsFollowTheFormulas) {
    for (const DesignCase& c : kDesigns) {
        SCOPED_TRACE(testing::Message() << int(c.design) << " " << c.gain << " dB " << c.frequency
                                        << " Hz " << c.third);
        // Equal bits mean the section works through the same double steps as the reference and
        // rounds each coefficient to float exactly once.
        ExpectSameBits(Of(Built(c.design, c.gain, c.frequency, c.third)),
                       reference::Designed(c.design, c.gain, c.frequency, c.third));
    }
}

// Goes beyond the table: 0 dB, fractional gains, a 21000 Hz centre and a bandwidth of 50000 Hz.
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
        // At 0 dB, A = 1. For a peak, b0 = (1 + alpha)/(1 + alpha) = 1. For a low shelf, b0 = (2 +
        // s)/(2 + s) = 1, and b1 = a1 = -4k/den.
        EXPECT_EQ(s.b0, 1.0f);
        EXPECT_TRUE(SameBits(s.b1, s.a1));
        EXPECT_TRUE(SameBits(s.b2, s.a2));
        std::vector<float> y = x;
        s.ProcessMonoBlock(y.data(), static_cast<int>(y.size()));
        // A tolerance of 0.02 on the ±32768 scale leaves room for the float rounding of the
        // coefficients; ASSERT stops at the first sample that strays.
        for (size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(y[i], x[i], 0.02f) << i;
    }
}

// After ClearHistory the filters give exactly the recurrence from a zero history, whatever
// the section held before (in2 and out2 are not cleared, and must not matter), in every block
// size, mono and stereo.
TEST(BiquadSection, FiltersFollowTheRecurrenceInAnyBlockSize) {
    // An impulse of height 32768 yields the impulse response; the two noise streams (seeds 99 and
    // 5) differ, so a swap of left and right would show.
    std::vector<float> impulse(300, 0.0f);
    impulse[0] = 32768.0f;
    const std::vector<float> noise = Noise(300, 99), other = Noise(300, 5);
    for (const DesignCase& c : kDesigns) {
        SCOPED_TRACE(testing::Message() << int(c.design) << " " << c.gain << " dB " << c.frequency);
        const Coefficients k = reference::Designed(c.design, c.gain, c.frequency, c.third);
        // The expected outputs come from the reference coefficients and not from the section's
        // own, so this test also depends on the coefficients matching the formulas.
        const std::vector<float> left = Recurrence(k, impulse), noiseOut = Recurrence(k, noise);
        const std::vector<float> right = Recurrence(k, other);
        // Block sizes 1, 2, 3 and 7 do not divide 300, which leaves a short last block; 300 runs
        // the whole signal as one block.
        for (int block : {1, 2, 3, 7, 64, 256, 300}) {
            SCOPED_TRACE(block);
            BiquadSection s;
            // Every byte, coefficients and history alike, holds a non-zero pattern, so any field
            // that neither the design nor ClearHistory writes keeps a non-zero value into the run.
            std::memset(&s, 0x5A, sizeof s);  // whatever was there before
            if (c.design == Design::LowShelf) s.DesignLowShelf(c.gain, c.frequency, c.third);
            if (c.design == Design::HighShelf) s.DesignHighShelf(c.gain, c.frequency, c.third);
            if (c.design == Design::Peak) s.DesignPeak(c.gain, c.frequency, c.third);
            s.ClearHistory();
            // The copy is taken after ClearHistory, so the mono and stereo runs start from the
            // same state.
            BiquadSection t = s;

            std::vector<float> mono = impulse;
            // The last chunk is min(block, remaining): with block 7 that is 42 chunks of 7 (294
            // samples) followed by one of 6.
            for (size_t at = 0; at < mono.size(); at += block)
                s.ProcessMonoBlock(&mono[at], static_cast<int>(std::min<size_t>(block, mono.size() - at)));
            for (size_t i = 0; i < mono.size(); ++i) ASSERT_TRUE(SameBits(mono[i], left[i])) << i;

            std::vector<float> frames;
            // The frames are interleaved, the `noise` stream on the left and `other` on the right.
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

// The marker carries the same byte pattern as the memset, so SameBits against it shows which
// fields ClearHistory did not write.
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

// With a zero history, a right channel that gets only zeros must produce zeros and keep every
// history word at zero, while the left channel runs on the noise.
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
    // The redesign falls after 150 samples. The memcmp over the whole record needs the same
    // coefficient bits and an untouched history as well as the same output.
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
    // Here big = 2^100. In the first case (b2 p2 + b1 p1) = 1 + 2^100 rounds to 2^100, and adding
    // b0 x = -2^100 gives 0; summing b1 p1 + b0 x first would give 0 + 1 = 1 instead.
    const float big = std::ldexp(1.0f, 100);
    struct Case {
        const char* what;
        float b0, b1, b2, a1, a2;
        float in0, in1, out0, out1;  // p1, p2, q1, q2
        float x, y;
    };
    // The third case gives (1 - big) + big = 0 against 1 - (big - big) = 1. In the fourth, float
    // would lose the 1 in 2^30 + 1. In the last, 2^24 + 1 - 1 is exact in double, whereas rounding
    // 2^24 + 1 to float first gives 2^24 - 1.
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
        // The history fields run in0, in1, in2, out0, out1, out2, with in2 and out2 at zero. The
        // right channel gets a copy, so every stereo output must equal the mono one.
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
