// The analysis report, built from statistics gathered by driving samples through the machine.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "protection/analysis_report.h"
#include "protection_rig.h"

using namespace quinbey::test;

namespace {

// Mode 1 with threshold 32768 and a 2-sample attack: 40000 and the sample after it are muted.
// In: min -16384, max 40000, sum 40000 + 4541 - 16384 - 27716 = 441.
// Out: min -16384, max 0 (the muted ones), sum -16384 - 27716 = -44100.
std::vector<float> WorkedExampleInput() {
    // 88200 samples, which the expected report prints as two seconds; all indices past the block
    // of -1 values stay at 0.
    std::vector<float> in(88200, 0.0f);
    in[0] = 40000.0f;
    in[1] = 4541.0f;
    in[2] = -16384.0f;
    // Indices 3 to 27718 hold -1, which is 27716 samples that add -27716 to both sums.
    for (size_t i = 3; i < 3 + 27716; ++i) in[i] = -1.0f;
    return in;
}

const char* const WorkedExample =
    "Sound analysis:\n"
    "\n"
    "Statistical data collected 88200 samples  (0:00:02.000)\n"
    "\n"
    "Detected amplitude levels:\n"
    "In:\n"
    "   Min sample: -16384.0 (-6.0dB)\n"
    "   Max sample: +40000.0 (1.7dB) *** Possible clipping ***\n"
    "   DC Offset: 0.0 (-136.3dB)\n"
    "\n"
    "Out:\n"
    "   Min sample: -16384.0 (-6.0dB)\n"
    "   Max sample: +0.0 (0.0dB)\n"
    "   DC Offset: -0.5 (-96.3dB)\n"
    "\n"
    "Suggested volume slider settings based on\n"
    "\"Max In\":\n"
    "     Machine: under 13421\n"
    "        Master: over  354\n"
    "\"Max Out\":\n"
    "     Clipping has not been detected.\n";

// The suggestion for a clipping pair, computed from its description.
std::string Suggestion(const char* name, double max, double min) {
    // The peak with the larger magnitude sets the factor: a positive one is scaled to 32767, a
    // negative one to 32768, and equal magnitudes take the negative branch. For 40000 the factor
    // is 0.81918, so Machine is int(13421.3) = 13421 and Master is int(354.8) = 354, both
    // truncated.
    const double f = std::fabs(max) > std::fabs(min) ? 32767.0 / std::fabs(max) : 32768.0 / std::fabs(min);
    return std::string("\"") + name + "\":\n     Machine: under " + std::to_string(int(f * 16384)) +
           "\n        Master: over  " + std::to_string(int(-4096 * std::log10(f))) + "\n";
}

}  // namespace

TEST(Report, TheWorkedExampleToTheByte) {
    ProtectionRig rig;
    rig.Start();
    // The mode is left at its starting value; with threshold 32768, only the 40000 sample exceeds
    // it and starts the 2-sample attack.
    rig.Tick({{Threshold, 32768}, {Attack, 2}, {AttackUnit, UnitSamples}});
    const std::vector<float> out = rig.Run(WorkedExampleInput());
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(out[2], -16384.0f);
    EXPECT_EQ(rig.Report(), WorkedExample);
}

TEST(Report, NoSoundAnalysed) {
    ProtectionRig rig;
    rig.Start();
    EXPECT_EQ(rig.Report(), "No sound analysed.\n") << "right after Init";
    // Command(1) is the analysis reset: it empties the statistics collected from these three
    // samples, and the report goes back to its empty form.
    rig.Run({1, 2, 3});
    rig.machine.Command(1);
    EXPECT_EQ(rig.Report(), "No sound analysed.\n") << "after Reset analysis";
}

TEST(Report, AfterAResetTheExtremesStartAtZero) {
    ProtectionRig rig;
    rig.Start();
    rig.Tick({{Mode, 0}});
    rig.Run({-5000, 5000});
    rig.machine.Command(1);
    // After the reset the extremes start at 0, not at ±5000, so min stays +0.0. The DC level is
    // 400/2 = 200, which gives -44.3 dB, and max 300 gives -40.8 dB.
    rig.Run({100, 300});
    EXPECT_EQ(rig.Report(),
              "Sound analysis:\n\nStatistical data collected 2 samples  (0:00:00.000)\n\n"
              "Detected amplitude levels:\nIn:\n"
              "   Min sample: +0.0 (0.0dB)\n"
              "   Max sample: +300.0 (-40.8dB)\n"
              "   DC Offset: 200.0 (-44.3dB)\n\n"
              "Suggested volume slider settings based on\n"
              "\"Max In\":\n     Clipping has not been detected.\n");
}

TEST(Report, ModeZeroHasNoOutputSection) {
    ProtectionRig rig;
    rig.Start();
    rig.Tick({{Mode, 0}});
    rig.Run({40000, -100});
    const std::string report = rig.Report();
    EXPECT_EQ(report.find("Out:"), std::string::npos) << report;
    EXPECT_EQ(report.find("Max Out"), std::string::npos);
    // In mode 0 the only suggestion comes from the input pair: 40000 outweighs -100, so the factor
    // is 32767/40000.
    EXPECT_NE(report.find(Suggestion("Max In", 40000, -100)), std::string::npos) << report;
}

TEST(Report, ClippingThresholds) {
    struct Case {
        float max, min;
        bool maxClips, minClips;
    };
    // Exactly 32767 and -32768 do not count as clipping; half a unit beyond either bound does. In
    // the last case -45000 sets the factor 32768/45000.
    const Case cases[] = {
        {32767.0f, -32768.0f, false, false},
        {32767.5f, -32768.0f, true, false},
        {32767.0f, -32768.5f, false, true},
        {50000.0f, -60000.0f, true, true},
        {1000.0f, -45000.0f, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.max);
        SCOPED_TRACE(c.min);
        ProtectionRig rig;
        rig.Start();
        rig.Tick({{Mode, 0}});
        rig.Run({c.max, c.min});
        const std::string report = rig.Report();
        const std::string mark = " *** Possible clipping ***";
        const auto lineOf = [&](const std::string& label) {
            const size_t at = report.find(label);
            return report.substr(at, report.find('\n', at) - at);
        };
        EXPECT_EQ(lineOf("Max sample").find(mark) != std::string::npos, c.maxClips);
        EXPECT_EQ(lineOf("Min sample").find(mark) != std::string::npos, c.minClips);
        // A single clipping side is enough for a slider suggestion.
        const std::string expected = c.maxClips || c.minClips
                                         ? Suggestion("Max In", c.max, c.min)
                                         : "\"Max In\":\n     Clipping has not been detected.\n";
        EXPECT_NE(report.find(expected), std::string::npos) << report;
    }
    // At 32767.5 against -32768 the factor is exactly 1.
    EXPECT_EQ(Suggestion("Max In", 32767.5, -32768), "\"Max In\":\n     Machine: under 16384\n        Master: over  0\n");
}

TEST(Report, TimeIsTruncatedToTheMillisecond) {
    struct Case { int sps; size_t count; const char* time; };
    const Case cases[] = {
        {44100, 44099, "(0:00:00.999)"},
        {44100, 44100, "(0:00:01.000)"},
        {100, 366199, "(1:01:01.990)"},
    };
    for (const Case& c : cases) {
        // Only the samples-per-second field varies here.
        ProtectionRig rig(MasterInfo{0, 0, c.sps, 100});
        rig.Start();
        // 44099/44100 = 0.99997 s prints as .999, so the time is truncated, not rounded.
        // 366199/100 = 3661.99 s is 1 h 1 min 1.99 s.
        rig.Run(Constant(c.count, 0.0f));
        EXPECT_NE(rig.Report().find(std::to_string(c.count) + " samples  " + c.time + "\n"), std::string::npos) << c.time;
    }
}

TEST(Report, DcLevelOfLongAnalyses) {
    // 200000 samples: count x 32768 no longer fits 32 bits.
    ProtectionRig rig;
    rig.Start();
    rig.Tick({{Mode, 0}});
    // The mean is 1.0, so the dB value is 20 log10(1/32768) = -90.3; the count times 32768 is
    // about 6.55e9.
    rig.Run(Constant(200000, 1.0f));
    // 20 log10(200000 / (200000 x 32768)) = -90.31
    const std::string expected = "   DC Offset: 1.0 (-90.3dB)\n";
    EXPECT_NE(rig.Report().find(expected), std::string::npos);
}

TEST(Report, InfiniteSamplesGiveSaturatedSuggestions) {
    ProtectionRig rig;
    rig.Start();
    rig.Tick({{Mode, 0}});
    rig.Run({std::numeric_limits<float>::infinity()});
    const std::string report = rig.Report();
    // The factor 32767/inf is 0. That makes Machine 0, and -4096 log10(0) is +inf, which the
    // report prints saturated at INT_MAX.
    EXPECT_NE(report.find("   Max sample: +inf (infdB) *** Possible clipping ***\n"), std::string::npos) << report;
    EXPECT_NE(report.find("     Machine: under 0\n        Master: over  2147483647\n"), std::string::npos) << report;
}

TEST(Report, TheWidestReportFitsItsBuffer) {
    quinbey::AnalysisStats stats;
    stats.count = UINT32_MAX;
    stats.inputMax = stats.outputMax = FLT_MAX;
    stats.inputMin = stats.outputMin = -FLT_MAX;
    // Sums of ±FLT_MAX per sample make the means -FLT_MAX and +FLT_MAX, which gives the longest
    // %.1f text for the DC offsets.
    stats.inputSum = -double(FLT_MAX) * UINT32_MAX;
    stats.outputSum = double(FLT_MAX) * UINT32_MAX;
    const std::string report = quinbey::BuildReport(stats, 1, 1);
    // The +1 leaves room for the terminating null inside ReportCapacity.
    EXPECT_LT(report.size() + 1, quinbey::ReportCapacity);
    // The printed time matches one sample per second: 4294967295 s is 1193046 h 28 min 15 s.
    EXPECT_NE(report.find("collected 4294967295 samples  (1193046:28:15.000)\n"), std::string::npos) << report;
    char widest[64];
    std::snprintf(widest, sizeof widest, "%.1f", double(-FLT_MAX));
    EXPECT_NE(report.find(std::string("   DC Offset: ") + widest), std::string::npos) << report;
    // The output suggestion ends the report; with equal magnitudes its factor is 32768/FLT_MAX.
    const std::string tail = Suggestion("Max Out", FLT_MAX, -FLT_MAX);
    ASSERT_GE(report.size(), tail.size());
    EXPECT_EQ(report.substr(report.size() - tail.size()), tail) << report;
}
