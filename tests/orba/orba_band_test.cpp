// ORBA's band split: equal gains leave the signal as it was, Mid Gain 0 cuts a notch between
// the crossovers with the response of the two-pole sections, the crossover coefficients clamp,
// and the filters start silent after a block without input or output or a change of the mix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "orba_rig.h"

using namespace orba_test;

namespace {

constexpr double Pi = 3.14159265358979323846;

// 100 samples per tick at one tick of inertia: N = 1, so the first update (before the first
// sample of a block that takes the counter past 100) lands every glide on its target.
constexpr int SettleTiming = 100;

// Runs `in` (interleaved when stereo) through a settled machine and returns the output.
std::vector<float> RunSettled(const std::vector<std::pair<int, int>>& values, const std::vector<float>& in,
                              bool stereo = false) {
    OrbaRig rig(SettleTiming, stereo);
    rig.Tick(values);
    std::vector<float> out = in;
    const int channels = stereo ? 2 : 1;
    const int total = static_cast<int>(in.size()) / channels;
    for (int at = 0; at < total;) {
        const int frames = std::min(at == 0 ? 101 : 256, total - at);
        EXPECT_TRUE(rig.Block(out.data() + at * channels, frames));
        at += frames;
    }
    return out;
}

TEST(OrbaBands, EqualGainsGiveTheInputBackScaled) {
    struct Row { int low, high, gain; bool stereo; };
    const Row rows[] = {
        {0, 0, 120, false},  {60, 180, 120, false}, {30, 90, 120, false},
        {12, 156, 240, true}, {45, 20, 60, true},   {0, 180, 120, true},
    };
    const float peak = 10000.0f;
    for (const Row& r : rows) {
        SCOPED_TRACE("cutoffs " + std::to_string(r.low) + "/" + std::to_string(r.high) + ", gain " +
                     std::to_string(r.gain) + (r.stereo ? ", stereo" : ", mono"));
        const std::vector<float> in = Noise(r.stereo ? 8192 : 4096, peak, 7);
        const std::vector<float> out = RunSettled(
            {{LowCutoff, r.low}, {HighCutoff, r.high}, {LowGain, r.gain}, {MidGain, r.gain}, {HighGain, r.gain}},
            in, r.stereo);
        const double g = r.gain / 120.0;
        double worst = 0;
        for (size_t i = 0; i < in.size(); ++i) worst = std::max(worst, std::fabs(out[i] - g * in[i]));
        // A few roundings of values up to three times the peak.
        EXPECT_LE(worst, 2e-6 * peak * std::max(1.0, g));
    }
}

// Amplitude of the sine of `cycles` cycles per `window` samples in `out`, relative to `amp`.
double SineGain(const std::vector<float>& out, size_t start, int window, int cycles, double amp) {
    double i = 0, q = 0;
    for (int n = 0; n < window; ++n) {
        const double phase = 2 * Pi * cycles * static_cast<double>(start + n) / window;
        i += out[start + n] * std::sin(phase);
        q += out[start + n] * std::cos(phase);
    }
    return 2 * std::hypot(i, q) / window / amp;
}

TEST(OrbaBands, MidGainZeroNotchesBetweenTheCrossovers) {
    // Low Cutoff 12 and High Cutoff 60: coefficients 12/240 and (60+60)/240. Each section is
    // y = a x + (1 - a) y[-1]; two in a row make L(z)^2 with L(z) = a / (1 - (1 - a) z^-1).
    // lp = L_low^2 x, hp = x - L_high^2 x, so with the low and high gains at unity and the mid
    // gain 0 the output is (1 - L_high^2 + L_low^2) x.
    const double aLow = std::max(0.05f, 12 * 0.004166667f);
    const double aHigh = 120 * 0.004166667f;
    auto predicted = [&](double w) {
        const std::complex<double> z1 = std::polar(1.0, -w);
        const std::complex<double> lLow = aLow / (1.0 - (1.0 - aLow) * z1);
        const std::complex<double> lHigh = aHigh / (1.0 - (1.0 - aHigh) * z1);
        return std::abs(1.0 - lHigh * lHigh + lLow * lLow);
    };

    const int rate = 44100, window = 8820, warmUp = 2205;
    const double amp = 8000;
    struct Probe { int hz; double atLeast, atMost; };
    const Probe probes[] = {{20, 0.99, 1.0},  {100, 0.9, 1.0},  {500, 0.1, 0.3}, {700, 0.0, 0.1},
                            {1000, 0.1, 0.2}, {3000, 0.5, 0.8}, {12000, 0.85, 0.95}, {20000, 0.85, 0.95}};
    for (const Probe& p : probes) {
        SCOPED_TRACE(std::to_string(p.hz) + " Hz");
        const int cycles = p.hz * window / rate;
        std::vector<float> in(warmUp + window);
        for (size_t n = 0; n < in.size(); ++n)
            in[n] = static_cast<float>(amp * std::sin(2 * Pi * cycles * static_cast<double>(n) / window));
        const std::vector<float> out = RunSettled(
            {{LowCutoff, 12}, {HighCutoff, 60}, {LowGain, 120}, {MidGain, 0}, {HighGain, 120}}, in);
        const double gain = SineGain(out, warmUp, window, cycles, amp);
        EXPECT_NEAR(gain, predicted(2 * Pi * p.hz / rate), 1e-4);
        EXPECT_GE(gain, p.atLeast);
        EXPECT_LE(gain, p.atMost);
    }
}

TEST(OrbaBands, CrossoverCoefficientsClamp) {
    // Low Cutoff below 12 gives a coefficient under 0.05, High Cutoff 156 and above one over 0.9
    // (156 + 60 = 216 = 0.9 * 240): each group ends on the same filter, its neighbour does not.
    struct Row { int parameter; std::vector<int> same; int differs; };
    const Row rows[] = {{LowCutoff, {0, 5, 11}, 12}, {HighCutoff, {156, 170, 180}, 155}};
    const std::vector<float> in = Noise(2048, 10000.0f, 3);
    for (const Row& r : rows) {
        auto run = [&](int value) {
            return RunSettled({{LowCutoff, 30}, {HighCutoff, 90}, {r.parameter, value}, {LowGain, 120},
                               {MidGain, 0}, {HighGain, 120}},
                              in);
        };
        const std::vector<float> first = run(r.same[0]);
        for (int v : r.same) EXPECT_EQ(run(v), first) << "value " << v;
        EXPECT_NE(run(r.differs), first) << "value " << r.differs;
    }
}

TEST(OrbaBands, FiltersStartSilentAfterAClear) {
    // After signal, a block of silence rings on unless the filter states were cleared.
    struct Row {
        const char* name;
        int mode;              // mode of the block in between; -1: none
        int stereoChange;      // 1: the input turns stereo, 2: the machine's slot 20 is called
        bool silentAfterwards;
    };
    const Row rows[] = {
        {"no clear: the tail rings", -1, 0, false},
        {"mode 0", WorkNone, 0, true},
        {"mode 1", WorkInput, 0, true},
        {"mode 2", WorkOutput, 0, true},
        {"the mix turns stereo", -1, 1, true},
        {"ChannelModeChanged called by position", -1, 2, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        OrbaRig rig(SettleTiming);
        rig.Tick({{LowCutoff, 40}, {HighCutoff, 30}, {LowGain, 200}, {MidGain, 60}, {HighGain, 90}});
        std::vector<float> signal = Noise(600, 10000.0f, 5);
        ASSERT_TRUE(rig.Block(signal.data(), 101));
        ASSERT_TRUE(rig.Block(signal.data() + 101, 256));
        if (r.mode >= 0) {
            std::vector<float> untouched(64, 1234.5f);
            EXPECT_FALSE(rig.Block(untouched.data(), 64, r.mode));
            EXPECT_EQ(untouched, std::vector<float>(64, 1234.5f));
        }
        if (r.stereoChange == 1) rig.SetInputStereo(true);
        if (r.stereoChange == 2) CallSlot<void>(rig.machine.object(), 20, false);
        std::vector<float> silence(2 * 64, 0.0f);
        ASSERT_TRUE(rig.Block(silence.data(), 64));
        const bool silent = std::all_of(silence.begin(), silence.end(), [](float s) { return s == 0.0f; });
        EXPECT_EQ(silent, r.silentAfterwards);
    }
}

}  // namespace
