// Pipes and tails, end to end: "-" as IN and OUT, --tail SECONDS and --tail auto.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "tickrack_runner.h"

using namespace tickrack::test;

namespace {

constexpr int Rate = 44100;
constexpr int TickFrames = 5512;  // 120 bpm, 4 ticks per beat

// A stereo test signal that no two frames repeat in.
std::vector<int> Signal(int frames) {
    std::vector<int> samples;
    for (int i = 0; i < frames; ++i) {
        samples.push_back(static_cast<int>(9000 * std::sin(i * 0.031) + 3000 * std::sin(i * 0.57)));
        samples.push_back(static_cast<int>(7000 * std::cos(i * 0.013)));
    }
    return samples;
}

// The file with its RIFF and data sizes replaced by 0xFFFFFFFF, as a writer into a pipe leaves them.
std::string WithUnknownSizes(std::string wav) {
    const std::string unknown(4, '\xFF');
    wav.replace(4, 4, unknown);
    wav.replace(wav.find("data") + 4, 4, unknown);
    return wav;
}

}  // namespace

using Streams = TickrackTest;

// Through pipes the output is the same file, byte for byte, as from file to file, whether the
// input's header gives its length or leaves it open; everything printed goes to standard error.
TEST_F(Streams, PipeRoundTripEqualsFileRoundTrip) {
    if (!MachineBuilt("eq7")) GTEST_SKIP() << "eq7 not built";
    WriteWav16(dir / "in.wav", 2, Rate, Signal(3 * TickFrames + 100));
    WriteText(dir / "open.wav", WithUnknownSizes(ReadText(dir / "in.wav")));
    const std::string settings = " --set '1 kHz=+6 dB' --set '63 Hz=-9 dB@2' --command About...";
    const RunResult file = RunShell("$TICKRACK run eq7 in.wav file.wav" + settings, dir.path());
    ASSERT_EQ(file.status, 0) << file.err;
    const std::string expected = ReadText(dir / "file.wav");

    struct Case {
        std::string script;
        size_t compareFrom;  // the bytes compared; an open length leaves the header's sizes unknown
        bool audioOnStandardOutput = true;
    };
    const std::string eq7 = "$TICKRACK run eq7" ;
    const std::vector<Case> cases = {
        {"cat in.wav | " + eq7 + " - -" + settings + " | cat > out.wav", 0},  // pipe to pipe
        {eq7 + " in.wav -" + settings + " > out.wav", 0},                      // into a redirected file
        {"cat in.wav | " + eq7 + " - out.wav" + settings, 0, false},           // pipe to a file
        {"cat open.wav | " + eq7 + " - -" + settings + " | cat > out.wav", 44},  // found at the input's end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        fs::remove(dir / "out.wav");
        const RunResult r = RunShell(c.script, dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string got = ReadText(dir / "out.wav");
        ASSERT_EQ(got.size(), expected.size());
        EXPECT_TRUE(got.compare(c.compareFrom, std::string::npos, expected, c.compareFrom) == 0);
        // Messages go to standard output, unless it holds the audio.
        const std::string& messages = c.audioOnStandardOutput ? r.err : r.out;
        if (c.audioOnStandardOutput) {
            EXPECT_EQ(r.out, "");
        }
        if (c.compareFrom > 0) {
            EXPECT_EQ(got.substr(4, 4), std::string(4, '\xFF'));
        }
        EXPECT_TRUE(Contains(messages, "--- message box \"About...\" from eq7 (Corvane EQ-7) ---\n")) << r.err;
    }
}

namespace {

float PeakOf(const std::vector<float>& samples, size_t from, size_t to) {
    float peak = 0.0f;
    for (size_t i = from; i < to; ++i) peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}

}  // namespace

// A resonant low-pass rings for a long time after an impulse; a plain run cuts the ring at
// the input's end, a tail renders it: the same samples up to the cut, then the ring-out.
TEST_F(Streams, TailRendersTheRingOutOfAResonantFilterThatAPlainRunCuts) {
    if (!MachineBuilt("two_pole_filter")) GTEST_SKIP() << "two_pole_filter not built";
    std::vector<int> impulse(TickFrames, 0);
    impulse[100] = 20000;
    WriteWav16(dir / "in.wav", 1, Rate, impulse);
    const auto render = [&](const std::vector<std::string>& tail) {
        std::vector<std::string> args{"run", "2p Filter", "in.wav", "out.wav", "--float", "--set", "CutOff=60",
                                      "--set", "Hi Resonance=128", "--set", "Lo Resonance=128"};
        args.insert(args.end(), tail.begin(), tail.end());
        const RunResult r = Run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return ReadAudio(dir / "out.wav").samples;
    };
    const std::vector<float> plain = render({});
    const std::vector<float> second = render({"--tail", "1"});
    const std::vector<float> automatic = render({"--tail", "auto"});
    const float quiet = 32768.0f * 1e-6f;  // -120 dBFS at the host's scale

    ASSERT_EQ(plain.size(), static_cast<size_t>(TickFrames));
    EXPECT_GT(PeakOf(plain, TickFrames - 100, TickFrames), 1.0f);  // still ringing where it is cut
    ASSERT_EQ(second.size(), static_cast<size_t>(TickFrames + Rate));
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), second.begin()));
    EXPECT_GT(PeakOf(second, TickFrames, TickFrames + 100), 1.0f);  // the ring goes on after the cut

    // auto: whole ticks, the last of them quiet and the one before not; the same samples as
    // the fixed tail as far as it goes.
    ASSERT_EQ(automatic.size() % TickFrames, 0u);
    ASSERT_GT(automatic.size(), 2u * TickFrames);
    ASSERT_LT(automatic.size(), second.size());
    EXPECT_TRUE(std::equal(automatic.begin(), automatic.end(), second.begin()));
    EXPECT_LT(PeakOf(automatic, automatic.size() - TickFrames, automatic.size()), quiet);
    EXPECT_GE(PeakOf(automatic, automatic.size() - 2 * TickFrames, automatic.size() - TickFrames), quiet);
}

// In a song's tail every source gives silence: a sine stops at the song's length.
TEST_F(Streams, SongTailSilencesItsSourcesAfterTheLength) {
    WriteText(dir / "song.json", R"({"length": {"ticks": 1}, "tail": 0.5,
        "sources": [{"name": "tone", "signal": "sine", "frequency": 440}],
        "outputs": [{"file": "out.wav", "from": "tone"}]})");
    const RunResult r = Run({"render", "song.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Audio out = ReadAudio(dir / "out.wav");
    ASSERT_EQ(out.samples.size(), static_cast<size_t>(TickFrames + Rate / 2));
    EXPECT_GT(PeakOf(out.samples, 0, TickFrames), 16000.0f);
    EXPECT_EQ(PeakOf(out.samples, TickFrames, out.samples.size()), 0.0f);
}
