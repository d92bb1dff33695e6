// ORBA's glides and their once-per-100-samples update, seen through the output: with the
// three gains equal the band split gives g * x, so each block shows the glided gain g.
// Then a long run of ticks, blocks, modes and channel changes against the reference model.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "float_bits.h"
#include "orba_reference.h"
#include "orba_rig.h"

using namespace orba_test;

namespace {

struct Step {
    enum Kind { TickStep, BlockStep, TimingStep } kind;
    std::vector<std::pair<int, int>> values;  // TickStep: parameter values
    int frames = 0;       // BlockStep: block length; TimingStep: new samplesPerTick
    double glided = 0.0;  // BlockStep: the three gains' glided value, in raw units
    int mode = WorkInputOutput;
};

Step TickWith(std::vector<std::pair<int, int>> values) { return {Step::TickStep, values}; }
Step Gains(int g, std::vector<std::pair<int, int>> more = {}) {
    more.insert(more.end(), {{LowGain, g}, {MidGain, g}, {HighGain, g}});
    return TickWith(more);
}
Step Run(int frames, double glided, int mode = WorkInputOutput) {
    return {Step::BlockStep, {}, frames, glided, mode};
}
Step Timing(int samplesPerTick) { return {Step::TimingStep, {}, samplesPerTick}; }

struct Scenario {
    const char* name;
    int samplesPerTick;
    std::vector<Step> steps;
};

// A glide of N = 2 from 0 towards 1 and back: 1 - 2^-k, then 2^-k; the 11th step is within
// 0.001 (2^-10 = 0.00098) and lands exactly.
std::vector<Step> SnapSteps() {
    std::vector<Step> steps{Gains(1)};
    for (int k = 1; k <= 12; ++k) steps.push_back(Run(k == 1 ? 101 : 100, k <= 10 ? 1 - std::ldexp(1.0, -k) : 1.0));
    steps.push_back(Gains(0));
    for (int k = 1; k <= 12; ++k) steps.push_back(Run(100, k <= 10 ? std::ldexp(1.0, -k) : 0.0));
    return steps;
}

const std::vector<Scenario>& Scenarios() {
    static const std::vector<Scenario> scenarios = {
        // 200 samples per tick at the default inertia of one tick: N = 2, halving each step.
        {"a block of exactly 100 makes no update, the next sample makes one", 200,
         {Gains(120), Run(100, 0), Run(1, 60), Run(99, 60), Run(1, 90)}},
        {"a block of 250 makes two updates before its first sample and carries 50", 200,
         {Gains(120), Run(250, 90), Run(50, 90), Run(1, 105)}},
        {"the glides move in blocks without input or output too", 200,
         {Gains(120), Run(101, 0, WorkNone), Run(100, 90), Run(100, 0, WorkOutput),
          Run(100, 0, WorkInput), Run(100, 116.25)}},
        // 100 samples per tick: N = 1 at one tick of inertia, 4 at four ticks.
        {"a tick's step count comes from the inertia held before it", 100,
         {Gains(120, {{Inertia, 40}}), Run(101, 120), Gains(0), Run(100, 90), TickWith({}),
          Run(100, 67.5), TickWith({{Inertia, 10}}), Run(100, 50.625), TickWith({}), Run(100, 0)}},
        {"samplesPerTick is read again at every tick", 100,
         {Gains(120), Run(101, 120), Timing(400), Gains(0), Run(100, 90)}},
        {"a step count of 0 jumps to the target", 50,
         {Gains(120), Run(101, 120), Gains(30), Run(100, 30), TickWith({{Inertia, 1}}),
          Gains(60), Run(100, 60)}},
        {"a glide lands on its target once closer than 0.001", 200, SnapSteps()},
        // Inertia 163 is 163 * 0.1 = 16.3 ticks, held as the float 16.2999992; 1000 samples per
        // tick make 16299.999 samples, truncated to 16299, so N = 162 (163 would need 16.3000011).
        {"the inertia is the value times 0.1, kept as a float", 1000,
         {TickWith({{Inertia, 163}}), Gains(120), Run(101, 120.0 / 162)}},
    };
    return scenarios;
}

class GlideScenarios : public ::testing::TestWithParam<bool> {};

TEST_P(GlideScenarios, EqualGainsShowTheGlidedGain) {
    const bool stereo = GetParam();
    const int channels = stereo ? 2 : 1;
    for (const Scenario& s : Scenarios()) {
        SCOPED_TRACE(s.name);
        OrbaRig rig(s.samplesPerTick, stereo);
        int blockNumber = 0;
        for (const Step& step : s.steps) {
            if (step.kind == Step::TickStep) {
                rig.Tick(step.values);
                continue;
            }
            if (step.kind == Step::TimingStep) {
                rig.master.samplesPerTick = step.frames;
                continue;
            }
            SCOPED_TRACE("block " + std::to_string(++blockNumber));
            const std::vector<float> in = Noise(static_cast<size_t>(step.frames * channels), 10000.0f,
                                                static_cast<uint32_t>(blockNumber));
            std::vector<float> out = in;
            const bool result = rig.Block(out.data(), step.frames, step.mode);
            if (step.mode != WorkInputOutput) {
                EXPECT_FALSE(result);
                EXPECT_EQ(out, in) << "the samples stay as they were";
                continue;
            }
            ASSERT_TRUE(result);
            if (step.glided == 0.0) {
                for (float o : out) ASSERT_EQ(o, 0.0f);
                continue;
            }
            double xy = 0, xx = 0;
            for (size_t i = 0; i < in.size(); ++i) {
                xy += static_cast<double>(in[i]) * out[i];
                xx += static_cast<double>(in[i]) * in[i];
            }
            const double expected = step.glided / 120.0;
            EXPECT_NEAR(xy / xx, expected, 2e-5 * expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(MonoAndStereo, GlideScenarios, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Stereo" : "Mono"; });

// Ticks with random values and timing, blocks of random length and mode, and the input
// turning stereo and back, compared sample for sample with the reference model.
TEST(OrbaReference, LongRunIsBitExact) {
    std::mt19937 random(20240611);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    const int maxima[5] = {60, 180, 240, 240, 240};
    const int inertias[] = {1, 3, 10, 25, 40, 100, 300};
    const int timings[] = {90, 700, 1000, 5512};

    OrbaRig rig(700);
    ReferenceOrba ref;
    uint32_t seed = 1;
    for (int tick = 0; tick < 60; ++tick) {
        if (tick == 20 || tick == 40) {
            rig.SetInputStereo(tick == 20);  // the mix changes mode: the filters start silent
            ref.ClearFilters();
        }
        if (tick % 7 == 3) rig.master.samplesPerTick = timings[pick(0, 3)];

        int values[6];
        rig.machine.ClearValues();
        for (int p = 0; p < 5; ++p) {
            values[p] = pick(0, 2) == 0 ? 255 : pick(0, maxima[p]);
            rig.machine.SetValue(p, values[p]);
        }
        values[5] = pick(0, 1) == 0 ? 0 : inertias[pick(0, 6)];
        rig.machine.SetValue(Inertia, values[5]);
        rig.machine.Tick();
        ref.Tick(rig.master.samplesPerTick, values);

        const int channels = rig.stereo() ? 2 : 1;
        for (int left = rig.master.samplesPerTick; left > 0;) {
            const int roll = pick(0, 9);
            const int frames = std::min(left, roll == 0 ? 100 : roll == 1 ? 101 : pick(1, 256));
            const int mode = pick(0, 11) == 0 ? pick(0, 2) : WorkInputOutput;
            std::vector<float> buffer = Noise(static_cast<size_t>(frames * channels), 20000.0f, seed++);
            std::vector<float> expected = buffer;
            const bool result = rig.Block(buffer.data(), frames, mode);
            const bool expectedResult = ref.Block(expected.data(), frames, mode, channels);
            ASSERT_EQ(result, expectedResult) << "tick " << tick;
            for (size_t i = 0; i < buffer.size(); ++i)
                ASSERT_TRUE(SameBits(buffer[i], expected[i]))
                    << "tick " << tick << ", sample " << i << ": " << buffer[i] << " vs " << expected[i];
            left -= frames;
        }
    }
}

}  // namespace
