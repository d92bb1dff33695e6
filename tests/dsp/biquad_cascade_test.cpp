// The cascade kernels against the plain scalar loop they replaced (scalar_biquad_kernel.h):
// every output sample and every field of every section's record must have the same bits,
// for every design kind, cascades of 1 to 30 sections, every block size from 1 to 256 and
// random block sequences with redesigns, cleared histories and mono/stereo switches between
// blocks, with flush-to-zero and denormals-are-zero off (plain IEEE) and on.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "dsp/biquad_cascade.h"
#include "float_bits.h"
#include "test_signal.h"
#include "tests/dsp/scalar_biquad_kernel.h"

using corvane::BiquadSection;

namespace {

// The MXCSR for the life of a scope: round to nearest, every exception masked, and FTZ and
// DAZ as asked.
class FloatMode {
public:
    explicit FloatMode(bool flush) : saved_(_mm_getcsr()) { _mm_setcsr(flush ? 0x9FC0u : 0x1F80u); }
    ~FloatMode() { _mm_setcsr(saved_); }

private:
    unsigned saved_;
};

// A random design of any kind across the machines' whole ranges, the ends of the band
// included (where the stable-design ladder moves the frequency), sometimes exactly 0 dB.
void RandomDesign(BiquadSection& s, std::mt19937& rng) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double gain = unit(rng) < 0.1 ? 0.0 : -120.0 + 240.0 * unit(rng);
    const double pick = unit(rng);
    const double frequency = pick < 0.1 ? 2.0 * unit(rng) : pick < 0.2 ? 22050.0 - 2.0 * unit(rng) : 22050.0 * unit(rng);
    switch (rng() % 3) {
    case 0: s.DesignLowShelf(gain, frequency, 0.001 + 0.999 * unit(rng)); break;
    case 1: s.DesignHighShelf(gain, frequency, 0.001 + 0.999 * unit(rng)); break;
    default: s.DesignPeak(gain, frequency, 1.0 + 19999.0 * unit(rng)); break;
    }
}

// Finite random history, as a section holds after earlier blocks.
void RandomHistory(BiquadSection& s, std::mt19937& rng) {
    std::uniform_real_distribution<float> value(-40000.0f, 40000.0f);
    for (corvane::BiquadHistory* h : {&s.left, &s.right})
        for (float* v : {&h->in0, &h->in1, &h->in2, &h->out0, &h->out1, &h->out2}) *v = value(rng);
}

// A denormal as DAZ reads it, the zero of its sign, judged on the bits (a comparison would
// itself see the zero under DAZ).
float Dazed(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    if ((bits & 0x7F800000u) == 0) bits &= 0x80000000u;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Two records with the same bits; under DAZ a denormal counts as the zero of its sign, which
// is all any later read of it sees (the plain loop keeps a denormal input in its history,
// the kernels keep the value they computed with).
bool SameRecord(const BiquadSection& a, const BiquadSection& b, bool daz) {
    float fa[17], fb[17];
    std::memcpy(fa, &a, sizeof fa);
    std::memcpy(fb, &b, sizeof fb);
    for (int i = 0; i < 17; ++i) {
        if (daz) fa[i] = Dazed(fa[i]), fb[i] = Dazed(fb[i]);
        if (!tickrack::test::SameBits(fa[i], fb[i])) {
            ADD_FAILURE() << "field " << i << ": " << fa[i] << " vs " << fb[i];
            return false;
        }
    }
    return true;
}

// The same sections twice: `reference` runs the scalar loop, `kernel` the cascade kernels.
struct Twins {
    std::vector<BiquadSection> reference, kernel;

    bool flush;  // FTZ and DAZ are on

    Twins(int count, std::mt19937& rng, bool flush) : reference(count), kernel(count), flush(flush) {
        for (BiquadSection& s : reference) {
            RandomDesign(s, rng);
            RandomHistory(s, rng);
        }
        kernel = reference;
    }

    static std::vector<BiquadSection*> Pointers(std::vector<BiquadSection>& v) {
        std::vector<BiquadSection*> p;
        for (BiquadSection& s : v) p.push_back(&s);
        return p;
    }

    // One block through both; false (with a test failure) at the first differing bit.
    bool Block(const float* input, int count, bool stereo) {
        const size_t n = static_cast<size_t>(count) * (stereo ? 2 : 1);
        std::vector<float> a(input, input + n), b = a;
        scalar_biquad::ProcessCascade(Pointers(reference).data(), static_cast<int>(reference.size()), a.data(),
                                      count, stereo);
        if (stereo)
            corvane::ProcessStereoCascade(Pointers(kernel).data(), static_cast<int>(kernel.size()), b.data(), count);
        else
            corvane::ProcessMonoCascade(Pointers(kernel).data(), static_cast<int>(kernel.size()), b.data(), count);
        const long at = tickrack::test::FirstDifference(a, b);
        EXPECT_EQ(at, -1) << "sample " << at << " of a block of " << count << (stereo ? " stereo" : " mono")
                          << " frames: " << a[at] << " vs " << b[at];
        for (size_t k = 0; k < reference.size(); ++k)
            EXPECT_TRUE(SameRecord(reference[k], kernel[k], flush)) << "record of section " << k;
        return at == -1 && !testing::Test::HasFailure();
    }
};

// Loud noise, a burst that decays into silence (the tails reach the denormal range), and
// noise so quiet that the arithmetic runs on denormals from the start.
std::vector<std::vector<float>> Signals(size_t n) {
    std::vector<float> burst(n, 0.0f);
    const std::vector<float> loud = tickrack::test::Noise(n, 32768.0f, 11);
    std::copy(loud.begin(), loud.begin() + std::min<size_t>(n, 40), burst.begin());
    return {loud, burst, tickrack::test::Noise(n, 1e-37f, 12)};
}

TEST(BiquadCascade, EqualsTheScalarLoopInEveryBlockSize) {
    constexpr int kMaxBlock = 256;
    const std::vector<std::vector<float>> signals = Signals(2 * 3 * kMaxBlock);
    std::mt19937 rng(1234);
    for (bool flush : {false, true}) {
        FloatMode mode(flush);
        for (int sections : {1, 2, 3, 7, 18, 30})
            for (bool stereo : {false, true})
                for (int block = 1; block <= kMaxBlock; ++block) {
                    SCOPED_TRACE(testing::Message() << "ftz/daz " << flush << ", " << sections << " sections, "
                                                    << (stereo ? "stereo" : "mono") << ", blocks of " << block);
                    const std::vector<float>& signal = signals[block % signals.size()];
                    Twins twins(sections, rng, flush);
                    const int step = stereo ? 2 * block : block;
                    for (int b = 0; b < 3; ++b)
                        if (!twins.Block(signal.data() + b * step, block, stereo)) return;
                }
    }
}

// What the equalisers do between blocks: redesign sections (a Tick), clear one (a track
// that returns), switch between mono and stereo (the mix mode), and run any block size.
TEST(BiquadCascade, EqualsTheScalarLoopOverRandomBlockSequences) {
    const std::vector<std::vector<float>> signals = Signals(2 * 256);
    std::mt19937 rng(777);
    for (bool flush : {false, true}) {
        FloatMode mode(flush);
        for (int sections : {1, 3, 7, 18, 25}) {
            SCOPED_TRACE(testing::Message() << "ftz/daz " << flush << ", " << sections << " sections");
            Twins twins(sections, rng, flush);
            for (int b = 0; b < 400; ++b) {
                const int block = 1 + static_cast<int>(rng() % 256);
                const bool stereo = rng() % 3 != 0;
                if (rng() % 4 == 0) {
                    const size_t k = rng() % sections;
                    RandomDesign(twins.reference[k], rng);
                    twins.kernel[k] = twins.reference[k];
                }
                if (rng() % 16 == 0) {
                    const size_t k = rng() % sections;
                    twins.reference[k].ClearHistory();
                    twins.kernel[k].ClearHistory();
                }
                const std::vector<float>& signal = signals[rng() % signals.size()];
                const size_t offset = rng() % (stereo ? 1 : 256);
                if (!twins.Block(signal.data() + offset, block, stereo)) return;
            }
        }
    }
}

// The single-section block filters are the cascade of one.
TEST(BiquadCascade, SectionBlockFiltersEqualTheScalarLoop) {
    const std::vector<float> noise = tickrack::test::Noise(2 * 256, 32768.0f, 5);
    std::mt19937 rng(42);
    for (int i = 0; i < 50; ++i) {
        BiquadSection a{};
        RandomDesign(a, rng);
        RandomHistory(a, rng);
        BiquadSection b = a;
        const int count = 1 + static_cast<int>(rng() % 256);
        const bool stereo = i % 2 != 0;
        std::vector<float> x(noise.begin(), noise.begin() + count * (stereo ? 2 : 1)), y = x;
        if (stereo) {
            scalar_biquad::ProcessStereoBlock(a, x.data(), count);
            b.ProcessStereoBlock(y.data(), count);
        } else {
            scalar_biquad::ProcessMonoBlock(a, x.data(), count);
            b.ProcessMonoBlock(y.data(), count);
        }
        ASSERT_EQ(tickrack::test::FirstDifference(x, y), -1) << i;
        ASSERT_TRUE(SameRecord(a, b, false)) << i;
    }
}

// An empty block (a host may cut one) filters nothing and leaves every record as it was.
TEST(BiquadCascade, EmptyBlockChangesNothing) {
    std::mt19937 rng(9);
    Twins twins(5, rng, false);
    float sample = 1.0f;
    corvane::ProcessMonoCascade(Twins::Pointers(twins.kernel).data(), 5, &sample, 0);
    corvane::ProcessStereoCascade(Twins::Pointers(twins.kernel).data(), 5, &sample, 0);
    EXPECT_EQ(sample, 1.0f);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(std::memcmp(&twins.reference[k], &twins.kernel[k], sizeof(BiquadSection)), 0) << k;
}

}  // namespace
