// Each machine end to end: the real tickrack binary renders generated audio files and songs,
// and the levels it wrote are measured here against what each machine's own rules predict.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tickrack_runner.h"

using namespace tickrack::test;

namespace {

constexpr int Rate = 44100;
constexpr int Tick = 5512;  // 120 bpm, 4 ticks per beat
constexpr double Pi = 3.141592653589793;

using Complex = std::complex<double>;

double Db(double ratio) { return 20.0 * std::log10(ratio); }

// Whole 16-bit steps of the sum of amplitude * sin(2 pi frequency n / Rate).
struct Sine {
    double frequency, amplitude;
};
std::vector<int> Sines(int frames, std::initializer_list<Sine> parts) {
    std::vector<int> samples(static_cast<size_t>(frames));
    for (int n = 0; n < frames; ++n) {
        double v = 0.0;
        for (const Sine& s : parts) v += s.amplitude * std::sin(2.0 * Pi * s.frequency * n / Rate);
        samples[static_cast<size_t>(n)] = static_cast<int>(std::lround(v));
    }
    return samples;
}

// Amplitude of the component at `frequency` in frames [first, first + count) of one channel:
// the least-squares fit of a sine and a cosine at that frequency, exact for a pure tone over
// any window and free of the other tones' leakage over whole seconds.
double AmplitudeAt(const Audio& audio, double frequency, int first, int count, int channel = 0) {
    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
    const double w = 2.0 * Pi * frequency / audio.rate;
    for (int n = first; n < first + count; ++n) {
        const double s = std::sin(w * n), c = std::cos(w * n);
        const double y = audio.samples.at(static_cast<size_t>(n) * audio.channels + channel);
        ss += s * s, cc += c * c, sc += s * c, ys += y * s, yc += y * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
    return std::hypot(a, b);
}

// Gain in dB that `out` applies to the tone at `frequency` of `in`, over the same frames.
double GainDb(const Audio& in, const Audio& out, double frequency, int first, int count) {
    return Db(AmplitudeAt(out, frequency, first, count) / AmplitudeAt(in, frequency, first, count));
}

// Response at `f` of the peaking section designed at 44100 Hz for `gainDb` at `centre` with
// `bandwidth` (Hz): b = 1 + aA, -2 cos w, 1 - aA over 1 + a/A, -2 cos w, 1 - a/A.
double PeakResponseDb(double gainDb, double centre, double bandwidth, double f) {
    const double A = std::pow(10.0, gainDb / 40.0), w = 2.0 * Pi * centre / 44100.0;
    const double alpha = std::sin(w) * bandwidth / (2.0 * centre);
    const Complex z1 = std::polar(1.0, -2.0 * Pi * f / 44100.0), z2 = z1 * z1;
    const Complex num = (1.0 + alpha * A) - 2.0 * std::cos(w) * z1 + (1.0 - alpha * A) * z2;
    const Complex den = (1.0 + alpha / A) - 2.0 * std::cos(w) * z1 + (1.0 - alpha / A) * z2;
    return Db(std::abs(num / den));
}

std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines = Lines(text);
    lines.erase(std::remove_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) != 0; }),
                lines.end());
    return lines;
}

}  // namespace

class MachinesEndToEnd : public TickrackTest {
protected:
    // Runs `tickrack run MACHINE in.wav out.wav ARGS...` and reads out.wav back.
    Audio RunOn(const std::string& machine, const std::vector<std::string>& args, RunResult* result = nullptr) {
        std::vector<std::string> all{"run", machine, "in.wav", "out.wav"};
        all.insert(all.end(), args.begin(), args.end());
        const RunResult r = Run(all);
        EXPECT_EQ(r.status, 0) << r.err;
        if (result != nullptr) *result = r;
        return r.status == 0 ? ReadAudio(dir / "out.wav") : Audio{};
    }
    Audio Input() const { return ReadAudio(dir / "in.wav"); }
};

// Band 3 of EQ-7 at raw 50000 lifts a 1 kHz tone by 72 * 50000 / 65534 - 36 dB; tones at
// 63 Hz and 16 kHz keep their level up to the band's own skirt there (under 0.2 dB). Every
// level is measured over one whole second after 0.1 s of settling, within 0.05 dB.
TEST_F(MachinesEndToEnd, Eq7LiftsOnlyTheTonesInItsBand) {
    if (!MachineBuilt("eq7")) GTEST_SKIP() << "eq7 is not built";
    WriteWav16(dir / "in.wav", 1, Rate, Sines(Rate * 12 / 10, {{63, 1000}, {1000, 1000}, {16000, 1000}}));
    const Audio out = RunOn("eq7", {"--set", "1 kHz=50000", "--float"});
    ASSERT_EQ(out.channels, 1);
    const Audio in = Input();
    const double bandGain = 72.0 * 50000 / 65534 - 36.0;
    struct Case { double frequency, expectedDb; };
    for (const Case c : {Case{1000, bandGain}, Case{63, PeakResponseDb(bandGain, 1000, 1000, 63)},
                         Case{16000, PeakResponseDb(bandGain, 1000, 1000, 16000)}}) {
        SCOPED_TRACE(c.frequency);
        EXPECT_NEAR(GainDb(in, out, c.frequency, Rate / 10, Rate), c.expectedDb, 0.05);
        if (c.frequency != 1000) {
            EXPECT_LT(std::abs(c.expectedDb), 0.2);
        }
    }
}

// Track 0's band sits on a tone from tick 0; track 1 joins it on the same centre at tick 4.
// The tone comes out lifted by track 0's gain, then by both gains, each from the documented
// mappings with the default attributes (36 dB; 10 Hz to 22000 Hz with non-linearity 6).
TEST_F(MachinesEndToEnd, ParametricEqTracksLiftAToneAtTheirCentre) {
    if (!MachineBuilt("parametric_eq")) GTEST_SKIP() << "parametric_eq is not built";
    const auto gain = [](int v) { return v * 36.0 / 32767 - 36.0; };
    const auto frequency = [](int v) { return (22000.0 - 10.0) / (std::exp(6.0) - 1.0) * (std::exp(v * 6.0 / 65534) - 1.0) + 10.0; };
    const int freq = 30000, gain0 = 45000, gain1 = 24000;
    const double centre = frequency(freq);
    const nlohmann::json song = {
        {"length", {{"ticks", 8}}},
        {"sources", {{{"name", "tone"}, {"signal", "sine"}, {"frequency", centre}, {"amplitude", 0.125}}}},
        {"machines", {{{"name", "eq"}, {"machine", "parametric_eq"}, {"tracks", 2},
                       {"parameters", {{"Gain[0]", gain0}, {"Freq.[0]", freq}, {"BWidth[0]", 0}}}}}},
        {"connections", {{{"from", "tone"}, {"to", "eq"}}}},
        {"automation", {{{"tick", 4}, {"machine", "eq"},
                         {"set", {{"Gain[1]", gain1}, {"Freq.[1]", freq}, {"BWidth[1]", 0}}}}}},
        {"outputs", {{{"file", "dry.wav"}, {"from", "tone"}, {"float", true}},
                     {{"file", "wet.wav"}, {"from", "eq"}, {"float", true}}}}};
    WriteText(dir / "song.json", song.dump());
    const RunResult r = Run({"render", "song.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Audio dry = ReadAudio(dir / "dry.wav"), wet = ReadAudio(dir / "wet.wav");
    // A tick of settling after each change: the narrowest band (100 Hz) rings for a few ms.
    EXPECT_NEAR(GainDb(dry, wet, centre, 1 * Tick, 3 * Tick), gain(gain0), 0.05) << "ticks 1-3";
    EXPECT_NEAR(GainDb(dry, wet, centre, 5 * Tick, 3 * Tick), gain(gain0) + gain(gain1), 0.05) << "ticks 5-7";
}

// A square wave, loud, quiet, loud: |L + R| is constant within each passage, so the follower
// settles on it. With ratio 5 (raw 32767) the quiet frames are scaled by
// (threshold + (level - threshold) * 5) / level, or silenced where that is not positive;
// the loud frames pass unchanged.
TEST_F(MachinesEndToEnd, ExpanderPullsAQuietPassageDownByItsLaw) {
    if (!MachineBuilt("expander")) GTEST_SKIP() << "expander is not built";
    const int thresholdRaw = 42000;
    const double threshold = 32768.0 * std::pow(10.0, (-64.0 + 80.0 * thresholdRaw / 65534) / 20.0);
    const int loud = 8000, loudFrames = Rate / 10, quietFrames = 3 * Rate / 10;
    for (const double fraction : {0.82, 0.3}) {  // the quiet level as a share of the threshold
        SCOPED_TRACE(fraction);
        const int quiet = static_cast<int>(std::lround(fraction * threshold / 2));
        std::vector<int> samples;
        for (const auto& [amplitude, frames] : {std::pair{loud, loudFrames}, {quiet, quietFrames}, {loud, loudFrames}})
            for (int n = 0; n < frames; ++n) samples.push_back(n % 100 < 50 ? amplitude : -amplitude);
        WriteWav16(dir / "in.wav", 1, Rate, samples);
        const Audio out = RunOn("expander", {"--set", "Ratio=32767", "--set", "Threshold=" + std::to_string(thresholdRaw),
                                             "--set", "Attack=0", "--set", "Release=0", "--float"});
        ASSERT_EQ(out.channels, 2) << "the expander works in stereo";
        const double level = 2.0 * quiet;
        const double quietGain = std::max(0.0, (threshold + (level - threshold) * 5.0) / level);
        struct Window { int first, count; double gain; };
        const Window windows[] = {
            {loudFrames / 2, loudFrames / 2, 1.0},                                // after the first rise
            {loudFrames + Rate / 10, quietFrames - Rate / 10, quietGain},         // settled on the quiet level
            {loudFrames + quietFrames + loudFrames / 2, loudFrames / 2, 1.0}};    // after the second rise
        for (const Window& w : windows)
            for (int n = w.first; n < w.first + w.count; ++n)
                for (int c = 0; c < 2; ++c)
                    ASSERT_NEAR(out.samples[2 * n + c], samples[n] * w.gain, 1e-4 * std::abs(samples[n]))
                        << "frame " << n << " channel " << c;
    }
}

// All gains at unity (120), then Mid Gain 0 at tick 8 with an inertia of 4 ticks: a 1 kHz tone
// between the crossovers glides into the notch. The mid factor falls by 1/220 of what is left
// every 100 samples (4 ticks of 5512 samples / 100), so the tone of each tick is
// m + (1 - m) * (LP + HP) times the input, m the tick's mean factor and LP, HP the two-pole
// splits at the default crossovers (coefficients 0.05 and 180 / 240).
TEST_F(MachinesEndToEnd, OrbaGlidesAMidToneIntoTheNotch) {
    if (!MachineBuilt("orba")) GTEST_SKIP() << "orba is not built";
    const int ticks = 16, amplitude = 8000;
    WriteWav16(dir / "in.wav", 1, Rate, Sines(ticks * Tick, {{1000, amplitude}}));
    // Inertia 0.1 tick first, so that the gains and crossovers settle from 0 within a tick.
    const Audio out = RunOn("orba", {"--set", "Low Gain=120", "--set", "Mid Gain=120", "--set", "High Gain=120",
                                     "--set", "Inertia=1", "--set", "Inertia=40@4", "--set", "Mid Gain=0@8", "--float"});
    ASSERT_EQ(out.channels, 1);

    const Complex z1 = std::polar(1.0, -2.0 * Pi * 1000 / Rate);
    const auto twoPole = [&](double a) { const Complex one = a / (1.0 - (1.0 - a) * z1); return one * one; };
    const Complex split = twoPole(0.05) + (1.0 - twoPole(180.0 / 240.0));
    const double keep = 1.0 - 1.0 / 220;
    std::vector<double> measured;
    for (int t = 7; t < ticks; ++t) {
        double mean = 1.0;
        if (t >= 8) {
            mean = 0.0;
            for (int n = 0; n < Tick; ++n) mean += std::pow(keep, ((t - 8) * Tick + n) / 100 + 1);
            mean /= Tick;
        }
        const double level = Db(AmplitudeAt(out, 1000, t * Tick, Tick) / amplitude);
        EXPECT_NEAR(level, Db(std::abs(mean + (1.0 - mean) * split)), t == 7 ? 0.05 : 0.25) << "tick " << t;
        if (!measured.empty()) {
            EXPECT_LT(level, measured.back() - 0.5) << "tick " << t << " still falling";
        }
        measured.push_back(level);
    }
    EXPECT_LT(measured.back(), measured.front() - 15.0) << "ends well below the level before tick 8";
}

// The two-pole filter as low-pass and as high-pass at CutOff 60, on a 100 Hz and an 8 kHz
// tone of equal level: the tone in the pass band keeps its level within 1.5 dB (the second
// section's Lo Resonance lifts the low-pass a little), the other comes out 50 dB below it.
TEST_F(MachinesEndToEnd, TwoPoleFilterKeepsItsPassBand) {
    if (!MachineBuilt("two_pole_filter")) GTEST_SKIP() << "two_pole_filter is not built";
    WriteWav16(dir / "in.wav", 1, Rate, Sines(6 * Tick, {{100, 4000}, {8000, 4000}}));
    struct Case { const char* type; double pass, stop; };
    for (const Case c : {Case{"Type=0", 100, 8000}, Case{"Type=1", 8000, 100}}) {
        SCOPED_TRACE(c.type);
        const Audio out = RunOn("two_pole_filter", {"--set", c.type, "--set", "CutOff=60", "--float"});
        // Measured from tick 2: the cutoff glides from its start over the default inertia of one tick.
        const double pass = GainDb(Input(), out, c.pass, 2 * Tick, 4 * Tick);
        const double stop = GainDb(Input(), out, c.stop, 2 * Tick, 4 * Tick);
        EXPECT_LT(std::abs(pass), 1.5);
        EXPECT_LT(stop, pass - 50.0);
    }
}

// A value written on the machine's own scale reaches the machine as the raw value whose text
// it names: the output is the same sample for sample.
TEST_F(MachinesEndToEnd, ValuesOnTheMachinesOwnScale) {
    WriteWav16(dir / "in.wav", 2, Rate, Sines(2 * 4 * Tick, {{100, 9000}, {3000, 500}}));
    struct Case { const char* machine; const char* asText; const char* asRaw; };
    const Case cases[] = {
        {"expander", "Threshold=-20 dB", "Threshold=36044"},  // -64 + 80 * 36044 / 65534 shows "-20.000 dB"
        {"expander", "Ratio=5:1", "Ratio=32767"},             // 25^(32767 / 65534) = 5
        {"expander", "Release=350 ms", "Release=7452"},       // 10 + 2990 * 7452 / 65534 shows "350.00 ms"
        {"two_pole_filter", "Type=highpass", "Type=1"},
        {"orba", "Mid Gain=50 %", "Mid Gain=60"},            // 60 * 0.8333333 shows "50.0 %"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asText);
        if (!MachineBuilt(c.machine)) continue;
        const Audio byText = RunOn(c.machine, {"--set", c.asText, "--float"});
        const Audio byRaw = RunOn(c.machine, {"--set", c.asRaw, "--float"});
        ASSERT_FALSE(byRaw.samples.empty());
        EXPECT_EQ(byText.samples, byRaw.samples);
    }
}

// "Show analysis" after a run: the whole report, its statistics taken here from the file
// (protection's default mode analyses input and output; nothing reaches its threshold).
TEST_F(MachinesEndToEnd, ProtectionReportsTheFileItAnalysed) {
    if (!MachineBuilt("protection")) GTEST_SKIP() << "protection is not built";
    // Not a whole number of ticks or blocks: the report covers the file and nothing after it.
    const int frames = 3 * Tick + 1000;
    std::vector<int> samples = Sines(frames, {{440, 20000}});
    for (int& v : samples) v += 123;
    WriteWav16(dir / "in.wav", 1, Rate, samples);
    RunResult r;
    RunOn("protection", {"--command", "Show analysis"}, &r);

    const double low = *std::min_element(samples.begin(), samples.end());
    const double high = *std::max_element(samples.begin(), samples.end());
    double sum = 0;
    for (int v : samples) sum += v;
    char text[256];
    std::string levels;
    for (const auto& [label, v] : {std::pair{"Min", low}, {"Max", high}}) {
        std::snprintf(text, sizeof text, "   %s sample: %+.1f (%.1fdB)\n", label, v, Db(std::abs(v) / (v > 0 ? 32767 : 32768)));
        levels += text;
    }
    std::snprintf(text, sizeof text, "   DC Offset: %.1f (%.1fdB)\n\n", sum / frames, Db(std::abs(sum / (frames * 32768.0))));
    levels += text;
    std::snprintf(text, sizeof text, "Statistical data collected %d samples  (0:00:00.%03d)\n\n", frames, frames * 1000 / Rate);
    const std::string report = std::string("--- protection (Quinbey protection) ---\nSound analysis:\n\n") + text +
                               "Detected amplitude levels:\nIn:\n" + levels + "Out:\n" + levels +
                               "Suggested volume slider settings based on\n"
                               "\"Max In\":\n     Clipping has not been detected.\n"
                               "\"Max Out\":\n     Clipping has not been detected.\n";
    EXPECT_TRUE(Contains(r.out, report)) << "expected:\n" << report << "in:\n" << r.out;
}

// Quinbey protection in mode 3 keyed by a click track on aux channel 1: after each click the
// tone is held at Level / (the click's peak) until the sustain ends, and passes at unity
// between clicks. The click's peak is read from the click source's own output.
TEST_F(MachinesEndToEnd, ProtectionDucksAToneAtEachClickOnTheAuxChannel) {
    if (!MachineBuilt("protection")) GTEST_SKIP() << "protection is not built";
    const int level = 2048, beat = 4 * Tick;
    const nlohmann::json song = {
        {"length", {{"ticks", 8}}},
        {"sources", {{{"name", "tone"}, {"signal", "sine"}, {"frequency", 220}, {"amplitude", 0.25}},
                     {{"name", "kick"}, {"signal", "click"}, {"level_db", -6}}}},
        {"machines", {{{"name", "duck"}, {"machine", "Quinbey protection"}, {"tracks", 1},
                       {"parameters", {{"Mode", 3}, {"Threshold[0]", 4000}, {"Level[0]", level},
                                       {"Attack[0]", 5}, {"Attack Unit[0]", 3}, {"Sustain[0]", 60},
                                       {"Sustain Unit[0]", 3}, {"Release[0]", 120}, {"Release Unit[0]", 3}}}}}},
        {"connections", {{{"from", "tone"}, {"to", "duck"}}}},
        {"aux", {{{"channel", 1}, {"from", "kick"}}}},
        {"commands", {{{"tick", 0}, {"machine", "duck"}, {"command", "Set AuxChannel"}, {"aux_channel", 1}}}},
        {"outputs", {{{"file", "kick.wav"}, {"from", "kick"}, {"float", true}},
                     {{"file", "out.wav"}, {"from", "duck"}, {"float", true}}}}};
    WriteText(dir / "song.json", song.dump());
    const RunResult r = Run({"render", "song.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Audio kick = ReadAudio(dir / "kick.wav"), out = ReadAudio(dir / "out.wav");
    const double unity = 0.25 * 32768;
    for (const int click : {0, beat}) {  // an accented click, then one at half its level
        SCOPED_TRACE(click);
        float peak = 0.0f;
        for (int n = click; n < click + beat; ++n) peak = std::max(peak, std::abs(kick.samples[n]));
        ASSERT_GT(peak, 4000.0f) << "the click must cross the threshold";
        // Attack 5 ms (220 samples), sustain 60 ms (2646), release 120 ms (5292).
        const double held = AmplitudeAt(out, 220, click + 400, 2400);
        const double between = AmplitudeAt(out, 220, click + 9000, beat - 10000);
        EXPECT_NEAR(Db(between / unity), 0.0, 0.01);
        EXPECT_NEAR(Db(held / unity), Db(level / peak), 0.01);
        EXPECT_LT(Db(held / between), -10.0);
    }
}

// Sablewood Broadcast under `run`: a Command at a tick goes out on every channel of the mask,
// with the values of that tick and the no-value markers elsewhere.
TEST_F(MachinesEndToEnd, BroadcastSendsItsCommandsDuringARun) {
    if (!MachineBuilt("broadcast")) GTEST_SKIP() << "broadcast is not built";
    WriteWav16(dir / "in.wav", 1, Rate, std::vector<int>(4 * Tick, 0));
    RunResult r;
    RunOn("broadcast", {"--set", "Channel=5@2", "--set", "Command=9@2", "--set", "Time=1234@2", "--set", "Byte 2=7@2",
                        "--set", "Word 4=65534@2", "--set", "Command=3@3"}, &r);
    const std::string first = " command=9 time=1234 bytes=255,7,255,255 words=65535,65535,65535,65534";
    const std::string second = " command=3 time=0 bytes=255,255,255,255 words=65535,65535,65535,65535";
    EXPECT_EQ(LinesStartingWith(r.out, "broadcast "),
              (std::vector<std::string>{"broadcast tick=2 channel=0" + first, "broadcast tick=2 channel=2" + first,
                                        "broadcast tick=3 channel=0" + second, "broadcast tick=3 channel=2" + second}))
        << r.out;
}
