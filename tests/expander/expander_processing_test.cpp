// The expander's detector and gain law against a reference written here from the machine's
// description, frame by frame in 32-bit floats, and its behaviour at the edges.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "expander_rig.h"

using namespace expander_test;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The expander as described: parameter words mapped in doubles and stored as floats, then per
// frame the attack/release follower on |L + R| and the linear-amplitude gain law.
struct Reference {
    float threshold, ratio, attackCoef, releaseCoef;
    float band = 0.0f, level = 0.0f;
    int scaled = 0, silenced = 0, unchanged = 0;  // how often each branch ran

    Reference(const Settings& s, int rate) {
        const double dB = -64.0 + 80.0 * s[0] / 65534.0;
        threshold = static_cast<float>(32768.0 * std::pow(10.0, dB / 20.0));
        ratio = static_cast<float>(std::pow(25.0, s[1] / 65534.0));
        const double attackT = 0.001 + 0.099 * s[2] / 65534.0;
        const double releaseT = 0.01 + 2.99 * s[3] / 65534.0;
        attackCoef = static_cast<float>(2.0 * kPi / (attackT * rate));
        releaseCoef = static_cast<float>(2.0 * kPi / (releaseT * rate));
    }

    void Frame(float& left, float& right) {
        const float x = std::fabs(left + right);
        const float e = x - (2.0f * band + level);
        const float bA = band + attackCoef * e;
        const float lA = level + attackCoef * bA;
        const float bR = band + releaseCoef * e;
        const float lR = level + releaseCoef * bR;
        bool attack;
        if (attackCoef > releaseCoef)
            attack = lA > lR;
        else
            attack = lA < lR;
        band = attack ? bA : bR;
        level = attack ? lA : lR;
        if (!(level < threshold)) {
            ++unchanged;
            return;
        }
        const float target = threshold + (level - threshold) * ratio;
        const float g = target / level;  // NaN or infinite when level is 0: not positive
        if (g > 0.0f) {
            left = left * g;
            right = right * g;
            ++scaled;
        } else {
            left = right = 0.0f;
            ++silenced;
        }
    }

    std::vector<float> Run(std::vector<float> frames) {
        for (size_t i = 0; i + 1 < frames.size(); i += 2) Frame(frames[i], frames[i + 1]);
        return frames;
    }
};

// A stereo tone whose level rises from silence well above the threshold, falls far below it,
// jumps up and decays again; the right channel is quieter and out of phase with the left.
std::vector<float> RisingAndFalling(float threshold, int count) {
    std::vector<float> v(2 * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / count;
        double amplitude;
        if (t < 0.3)
            amplitude = 2.5 * t / 0.3;               // 0 -> 2.5 x threshold
        else if (t < 0.6)
            amplitude = 2.5 - 2.45 * (t - 0.3) / 0.3;  // -> 0.05 x threshold
        else if (t < 0.62)
            amplitude = 1.5;                          // a burst
        else
            amplitude = 0.8 * std::exp(-(t - 0.62) * 8.0);
        const double phase = 2.0 * kPi * 330.0 * i / 44100.0;
        v[2 * i] = static_cast<float>(amplitude * threshold * std::sin(phase));
        v[2 * i + 1] = static_cast<float>(-0.4 * amplitude * threshold * std::sin(phase + 0.7));
    }
    return v;
}

// Solves (1 + u) e^-u = y for u > 0 (0 < y < 1): the time, in units of 1 / coefficient, a
// critically damped follower takes to cover the fraction 1 - y of a step.
double CriticallyDampedTime(double y) {
    double lo = 0.0, hi = 100.0;
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        ((1.0 + mid) * std::exp(-mid) > y ? lo : hi) = mid;
    }
    return lo;
}

}  // namespace

TEST(ExpanderProcessing, MatchesTheReferenceBitForBit) {
    struct Case {
        const char* name;
        Settings settings;
    };
    const Case cases[] = {
        {"1:1, attack faster than release", {47512, 0, 12577, 7452}},
        {"5:1, attack faster than release", {47512, 32767, 12577, 7452}},
        {"25:1, attack faster than release", {47512, 65534, 0, 65534}},
        {"1:1, attack slower than release", {40000, 0, 65534, 0}},
        {"5:1, attack slower than release", {40000, 32767, 65534, 0}},
        {"25:1, attack slower than release", {40000, 65534, 50000, 1000}},
    };
    // Block sizes a host may use within one tick, in a cycle.
    const std::vector<int> blocks = {1, 256, 7, 2, 100, 255, 3, 64};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpanderRig rig;
        rig.Set(c.settings);
        Reference reference(c.settings, rig.master.samplesPerSecond);
        const std::vector<float> in = RisingAndFalling(reference.threshold, 30000);
        const std::vector<float> expected = reference.Run(in);
        EXPECT_EQ(FirstDifference(rig.Run(in, blocks), expected), -1);
        EXPECT_GT(reference.scaled, 0);
        EXPECT_GT(reference.unchanged, 0);
        if (c.settings[1] != 0) {
            EXPECT_GT(reference.silenced, 0);
        }
    }
}

TEST(ExpanderProcessing, OnlyParametersWithAValueChange) {
    ExpanderRig rig;
    rig.Set({20000, 40000, 3000, 9000});
    // Ratio and Release arrive; Threshold and Attack hold their no-value marker. The sample
    // rate changes too, which reaches only the coefficient that is recomputed.
    rig.master.samplesPerSecond = 48000;
    rig.machine.ClearValues();
    rig.machine.SetValue(1, 65534);
    rig.machine.SetValue(3, 100);
    rig.machine.Tick();
    rig.machine.ClearValues();
    rig.machine.Tick();  // nothing new at all

    Reference reference({20000, 65534, 3000, 100}, 48000);
    reference.attackCoef = Reference({20000, 0, 3000, 0}, 44100).attackCoef;
    const std::vector<float> in = RisingAndFalling(reference.threshold, 12000);
    EXPECT_EQ(FirstDifference(rig.Run(in), reference.Run(in)), -1);
}

TEST(ExpanderProcessing, StartsFromTheDefaultsWithoutATick) {
    ExpanderRig rig;
    Reference reference(kDefaults, 44100);
    const std::vector<float> in = RisingAndFalling(reference.threshold, 8000);
    EXPECT_EQ(FirstDifference(rig.Run(in), reference.Run(in)), -1);
}

TEST(ExpanderProcessing, OtherModesLeaveBlockAndFollowerAlone) {
    const Settings settings{47512, 32767, 12577, 7452};
    const Reference fresh(settings, 44100);
    const std::vector<float> in = RisingAndFalling(fresh.threshold, 3 * 256);
    const std::vector<float> first(in.begin(), in.begin() + 512);
    const std::vector<float> middle(in.begin() + 512, in.begin() + 1024);
    const std::vector<float> last(in.begin() + 1024, in.end());
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        ExpanderRig rig;
        rig.Set(settings);
        Reference reference = fresh;
        EXPECT_EQ(FirstDifference(rig.Run(first), reference.Run(first)), -1);

        std::vector<float> block = middle;
        float unusedMono[256] = {};
        EXPECT_FALSE(rig.machine.ProcessMonoToStereo(unusedMono, block.data(), 256, mode));
        EXPECT_EQ(FirstDifference(block, middle), -1) << "the block is untouched";

        // The follower carries on as if the skipped block had never come.
        EXPECT_EQ(FirstDifference(rig.Run(last), reference.Run(last)), -1);
    }
}

TEST(ExpanderProcessing, MonoPathProducesNothing) {
    ExpanderRig rig;
    std::vector<float> block(256, 1000.0f);
    for (int mode = 0; mode < 4; ++mode) {
        EXPECT_FALSE(rig.machine.Process(block.data(), 256, mode));
    }
    EXPECT_EQ(block[17], 1000.0f);
}

// A constant level (|L + R| as a fraction of the threshold) held until the follower has
// settled; the last block shows the gain law.
TEST(ExpanderProcessing, GainLawAtASettledLevel) {
    enum Expect { Unchanged, Unity, Silence, Scaled };
    struct Case {
        const char* name;
        int ratio;      // raw word
        double ratioValue;
        double level;   // |L + R| / threshold
        Expect expect;
    };
    const Case cases[] = {
        {"1:1 just below the threshold: gain 1 within rounding", 0, 1.0, 0.999, Unity},
        {"1:1 far below the threshold: still gain 1", 0, 1.0, 0.01, Unity},
        {"25:1 below 96% of the threshold: silence", 65534, 25.0, 0.95, Silence},
        {"25:1 just above 96%: scaled", 65534, 25.0, 0.98, Scaled},
        {"5:1 at 90%: scaled", 32767, 5.0, 0.9, Scaled},
        {"5:1 below 80%: silence", 32767, 5.0, 0.7, Silence},
        {"25:1 above the threshold: unchanged bit for bit", 65534, 25.0, 1.5, Unchanged},
        {"5:1 at twice the threshold: unchanged bit for bit", 32767, 5.0, 2.0, Unchanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpanderRig rig;
        rig.Set({47512, c.ratio, 0, 0});
        const double threshold = 32768.0 * std::pow(10.0, (-64.0 + 80.0 * 47512 / 65534.0) / 20.0);
        const float left = static_cast<float>(0.7 * c.level * threshold);
        const float right = static_cast<float>(0.3 * c.level * threshold);
        rig.Run(Constant(left, right, 20000));
        const std::vector<float> in = Constant(left, right, 256);
        const std::vector<float> out = rig.Run(in);
        const double x = c.level * threshold;
        const double gain = (threshold + (x - threshold) * c.ratioValue) / x;
        for (size_t i = 0; i < out.size(); ++i) {
            switch (c.expect) {
                case Unchanged:
                    ASSERT_EQ(out[i], in[i]) << i;
                    break;
                case Unity:
                    ASSERT_NEAR(out[i], in[i], 1e-4 * std::fabs(in[i])) << i;
                    break;
                case Silence:
                    ASSERT_EQ(out[i], 0.0f) << i;
                    break;
                case Scaled:
                    ASSERT_NEAR(out[i], in[i] * gain, 1e-3 * std::fabs(in[i] * gain)) << i;
                    break;
            }
        }
    }
}

TEST(ExpanderProcessing, AnEnvelopeOfExactlyZeroSilences) {
    // The smallest positive sample moves a fresh follower by less than half a step of the
    // smallest float, so the envelope stays exactly 0: the gain has no value and the frame
    // is silenced, not scaled into NaN.
    for (int ratio : {0, 65534}) {
        SCOPED_TRACE(ratio);
        ExpanderRig rig;
        rig.Set({47512, ratio, 0, 0});
        const float tiny = std::numeric_limits<float>::denorm_min();
        for (float v : rig.Run(Constant(tiny, 0.0f, 64))) ASSERT_EQ(v, 0.0f);
    }
}

// Steps in level timed against the critically damped law: a rise follows the attack time
// and a fall the release time, also when the attack is the slower of the two.
TEST(ExpanderProcessing, RisesFollowTheAttackAndFallsTheRelease) {
    struct Case {
        const char* name;
        int attack, release;  // raw words
    };
    const Case cases[] = {
        {"1 ms attack, 3 s release", 0, 65534},
        {"100 ms attack, 10 ms release", 65534, 0},
        {"defaults", 12577, 7452},
    };
    const int rate = 44100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpanderRig rig;
        rig.Set({32767, 65534, c.attack, c.release});  // -24 dB, 25:1
        const double threshold = 32768.0 * std::pow(10.0, -24.0 / 20.0);
        const double attackC = 2.0 * kPi / ((0.001 + 0.099 * c.attack / 65534.0) * rate);
        const double releaseC = 2.0 * kPi / ((0.01 + 2.99 * c.release / 65534.0) * rate);
        const float high = static_cast<float>(2.0 * threshold);  // |L + R| = 4 x threshold
        const float low = static_cast<float>(0.25 * threshold);  // |L + R| = threshold / 2

        // Rise from silence: frames pass unchanged once the envelope reaches the threshold.
        const int riseFrames = static_cast<int>(20.0 / attackC) + 10;
        const std::vector<float> up = Constant(high, high, riseFrames);
        const std::vector<float> upOut = rig.Run(up);
        int rise = 0;
        while (rise < riseFrames && upOut[2 * rise] != up[2 * rise]) ++rise;
        const double expectedRise = CriticallyDampedTime(0.75) / attackC;
        EXPECT_NEAR(rise, expectedRise, 0.02 * expectedRise + 2.0);

        // Fall to a quieter level: frames change once the envelope drops below the threshold.
        const double expectedFall = CriticallyDampedTime((1.0 - 0.5) / (4.0 - 0.5)) / releaseC;
        const int fallFrames = static_cast<int>(2.0 * expectedFall) + 10;
        const std::vector<float> down = Constant(low, low, fallFrames);
        const std::vector<float> downOut = rig.Run(down);
        int fall = 0;
        while (fall < fallFrames && downOut[2 * fall] == down[2 * fall]) ++fall;
        EXPECT_NEAR(fall, expectedFall, 0.02 * expectedFall + 2.0);
    }
}

TEST(ExpanderProcessing, TwoInputsMixedByItsOwnMixer) {
    ExpanderRig rig;
    rig.Set(kDefaults);
    rig.host.AddInput("mono", false);
    EXPECT_EQ(rig.host.announcedMode(), 2) << "the expander keeps its mix stereo";
    rig.host.AddInput("stereo", true);
    EXPECT_EQ(rig.host.announcedMode(), 2);
    EXPECT_EQ(rig.host.channelModes.back().first, rig.host.machineHandle);

    Reference reference(kDefaults, 44100);
    const std::vector<float> stereo = RisingAndFalling(reference.threshold, 2000);
    std::vector<float> mono(2000);
    for (size_t i = 0; i < mono.size(); ++i) mono[i] = 0.3f * stereo[2 * i] + 50.0f;

    struct Block { int n; float monoAmp, stereoAmp; };
    const Block blocks[] = {{256, 1.0f, 1.0f}, {100, 0.5f, 2.0f}, {256, 0.0f, 0.25f},
                            {1, 3.0f, 0.75f}, {256, 1.5f, 0.0f}};
    int at = 0;
    for (const Block& b : blocks) {
        SCOPED_TRACE(at);
        // The mix: the mono input on both channels, the stereo input channel by channel.
        std::vector<float> mix(2 * b.n);
        for (int i = 0; i < b.n; ++i) {
            const float m = mono[at + i] * b.monoAmp;
            mix[2 * i] = m + stereo[2 * (at + i)] * b.stereoAmp;
            mix[2 * i + 1] = m + stereo[2 * (at + i) + 1] * b.stereoAmp;
        }
        rig.host.Mix(&mono[at], b.n, b.monoAmp);
        rig.host.Mix(&stereo[2 * at], b.n, b.stereoAmp);
        std::vector<float> out(2 * b.n, -1.0f);
        float unusedMono[256] = {};
        EXPECT_TRUE(rig.machine.ProcessMonoToStereo(unusedMono, out.data(), b.n, WorkInputOutput));
        EXPECT_EQ(FirstDifference(out, reference.Run(mix)), -1);
        at += b.n;
    }
}

TEST(ExpanderProcessing, SavesOnlyTheMixersByteAndLoadsIt) {
    VectorDataOutput saved;
    {
        ExpanderRig rig;
        rig.Set({1000, 2000, 3000, 4000});
        rig.machine.Save(&saved);
    }
    EXPECT_EQ(saved.bytes, std::vector<uint8_t>{1});

    BufferDataInput in(saved.bytes);
    ExpanderRig loaded(&in);
    EXPECT_EQ(in.position(), 1u);
    loaded.host.AddInput("a", false);
    EXPECT_EQ(loaded.host.announcedMode(), 2) << "stereo after loading too";
    Reference reference(kDefaults, 44100);  // nothing of the parameters was saved
    const std::vector<float> block = RisingAndFalling(reference.threshold, 256);
    EXPECT_EQ(FirstDifference(loaded.Run(block), reference.Run(block)), -1);
}
