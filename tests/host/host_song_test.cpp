// tickrack render and demo, end to end: songs with several inputs, stereo, broadcast
// commands, menu commands, fed-back values and saved state.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tickrack_runner.h"

using namespace tickrack::test;

namespace {

// Every length below is counted in whole ticks of Tick frames at this rate.
constexpr int Rate = 44100;
constexpr int Tick = 5512;  // 120 bpm, 4 ticks per beat

// Distinct whole-number signals in 16-bit steps.
std::vector<int> Ramp(int count, int step, int modulus) {
    std::vector<int> v(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) v[static_cast<size_t>(i)] = (i * step) % modulus - modulus / 2;
    return v;
}

}  // namespace

using Song = TickrackTest;

// Two inputs mixed into one layer machine: each input reaches it with its amplitude, in mono
// and, once an input is stereo, in stereo (a mono input on both channels).
TEST_F(Song, TwoInputsReachALayerMachineWithTheirAmplitudes) {
    const int frames = 2 * Tick;
    // `a` holds two values per frame so that it serves as the interleaved stereo input, and the
    // mono file takes its first `frames` values; `b` stays mono in both runs.
    const std::vector<int> a = Ramp(2 * frames, 37, 2001), b = Ramp(frames, 53, 4001);
    WriteWav16(dir / "a-mono.wav", 1, Rate, std::vector<int>(a.begin(), a.begin() + frames));
    WriteWav16(dir / "a-stereo.wav", 2, Rate, a);
    WriteWav16(dir / "b.wav", 1, Rate, b);
    for (const int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        const std::string first = channels == 1 ? "a-mono.wav" : "a-stereo.wav";
        WriteText(dir / "mix.json", R"({
          "sources": [{"name": "a", "file": ")" + first + R"("}, {"name": "b", "file": "b.wav"}],
          "machines": [{"name": "p", "machine": "host_probe"}],
          "connections": [{"from": "a", "to": "p", "amp": 0.5}, {"from": "b", "to": "p", "amp": 0.25}],
          "commands": [{"machine": "p", "command": "Report"}],
          "outputs": [{"file": "out.wav", "from": "p", "float": true}]})");
        const RunResult r = Run({"render", "mix.json"});
        ASSERT_EQ(r.status, 0) << r.err;
        const Audio out = ReadAudio(dir / "out.wav");
        ASSERT_EQ(out.channels, channels);
        ASSERT_EQ(out.samples.size(), static_cast<size_t>(frames * channels));
        // The check is exact: whole numbers scaled by 0.5 and 0.25 give exact binary fractions. In
        // stereo, the mono b[i] is expected on both channels.
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c)
                ASSERT_EQ(out.samples[i * channels + c], 0.5f * a[i * channels + c] + 0.25f * b[i]) << i;
        // All 44 blocks of the two ticks run in mode 3; the probe counts stereo blocks separately,
        // so 44 there shows that the host switched to stereo for the whole render.
        EXPECT_TRUE(Contains(r.out, channels == 1 ? "modes=0,0,0,44 stereo=0" : "modes=0,0,0,44 stereo=44")) << r.out;
    }
}

// Work modes follow the graph: output wanted only where a machine feeds something, input
// only while its inputs have signal; a false result is silence downstream.
TEST_F(Song, WorkModesFollowInputsAndOutputs) {
    // One tick of value 1 in a two-tick song, so 'fed' has input only during the first tick.
    WriteWav16(dir / "a.wav", 1, Rate, std::vector<int>(Tick, 1));
    WriteText(dir / "modes.json", R"({
      "length": {"ticks": 2},
      "sources": [{"name": "a", "file": "a.wav"}],
      "machines": [{"name": "fed", "machine": "host_probe", "parameters": {"Offset": 5}},
                   {"name": "leaf", "machine": "host_probe"}, {"name": "empty", "machine": "host_probe"}],
      "connections": [{"from": "a", "to": "fed"}, {"from": "fed", "to": "leaf"}],
      "commands": [{"machine": "fed", "command": "Report"}, {"machine": "leaf", "command": "Report"},
                   {"machine": "empty", "command": "Report"}],
      "outputs": [{"file": "fed.wav", "from": "fed"}, {"file": "empty.wav", "from": "empty"}]})");
    const RunResult r = Run({"render", "modes.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    // 'fed' feeds 'leaf' and an output, so output is wanted on every block: 22 blocks in mode 3
    // while input exists, then 22 in mode 2. 'leaf' feeds nothing, so it gets only modes 0 and 1,
    // and 'empty' has no inputs, so it gets only mode 2.
    EXPECT_TRUE(Contains(r.out, "--- fed (Host Probe) ---\nticks=2 blocks=44 frames=11024 modes=0,0,22,22")) << r.out;
    EXPECT_TRUE(Contains(r.out, "--- leaf (Host Probe) ---\nticks=2 blocks=44 frames=11024 modes=22,22,0,0")) << r.out;
    EXPECT_TRUE(Contains(r.out, "--- empty (Host Probe) ---\nticks=2 blocks=44 frames=11024 modes=0,0,44,0")) << r.out;
    const Audio fed = ReadAudio(dir / "fed.wav");
    ASSERT_EQ(fed.samples.size(), 2u * Tick);
    // In the first tick the input 1 plus Offset 5 gives 6; in the second tick the probe gets mode
    // 2, returns false and adds nothing, and the host writes silence.
    for (int i = 0; i < 2 * Tick; ++i) ASSERT_EQ(fed.samples[i], i < Tick ? 6.0f : 0.0f) << i;
}

TEST_F(Song, BroadcastCommandsArePrintedWithTheirTickAndFields) {
    if (!MachineBuilt("broadcast")) GTEST_SKIP() << "broadcast is not built";
    WriteText(dir / "tx.json", R"({
      "length": {"ticks": 6},
      "machines": [{"name": "tx", "machine": "Sablewood Broadcast"}],
      "automation": [
        {"tick": 1, "machine": "tx", "set": {"Command": 5, "Byte 1": 10}},
        {"tick": 3, "machine": "tx", "set": {"Channel": 6, "Command": 7, "Time": 300, "Word 2": 9}},
        {"tick": 4, "machine": "tx", "set": {"Byte 1": 10}},
        {"tick": 5, "machine": "tx", "set": {"Command": 1}}]})");
    // All four words at 65535, which is how the expected lines show words that were not set.
    const std::string none = "words=65535,65535,65535,65535";
    // Tick 4 sets no Command and prints nothing; tick 5 prints for the same two channels as tick
    // 3, so the Channel set at tick 3 carries over.
    const std::string expected =
        "broadcast tick=1 channel=0 command=5 time=0 bytes=10,255,255,255 " + none + "\n" +
        "broadcast tick=3 channel=1 command=7 time=300 bytes=255,255,255,255 words=65535,9,65535,65535\n" +
        "broadcast tick=3 channel=2 command=7 time=300 bytes=255,255,255,255 words=65535,9,65535,65535\n" +
        "broadcast tick=5 channel=1 command=1 time=0 bytes=255,255,255,255 " + none + "\n" +
        "broadcast tick=5 channel=2 command=1 time=0 bytes=255,255,255,255 " + none + "\n";
    RunResult r = Run({"render", "tx.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected);
    // --broadcast-log moves the same lines from standard output into the file.
    r = Run({"--broadcast-log", "tx.log", "render", "tx.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadText(dir / "tx.log"), expected);
}

// A machine's saved state goes into the song with --save and comes back to its Init.
TEST_F(Song, SavedStateRoundTripsThroughTheSong) {
    WriteText(dir / "state.json", R"({
      "length": {"ticks": 3},
      "sources": [{"name": "quiet", "signal": "silence"}],
      "machines": [{"name": "p", "machine": "host_probe"}],
      "connections": [{"from": "quiet", "to": "p"}],
      "outputs": [{"file": "out.wav", "from": "p"}]})");
    // --save writes the state back into state.json itself. This first render has no saved state,
    // so the probe restores 0 and silence stays zero.
    RunResult r = Run({"render", "state.json", "--save"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (float v : ReadAudio(dir / "out.wav").samples) ASSERT_EQ(v, 0.0f);
    // The mixer's byte 1, then the probe's tick count: 3, little-endian.
    auto song = nlohmann::json::parse(ReadText(dir / "state.json"));
    EXPECT_EQ(song["machines"][0]["state"], "AQMAAAA=");
    EXPECT_EQ(song["outputs"][0]["file"], "out.wav") << "the rest of the song is kept";

    // --save-as leaves state.json as it is. Init now restores 3 ticks, and the probe adds that
    // count to every sample; its own tick count starts again at 0, so the state saved is 3 again,
    // not 6.
    r = Run({"render", "state.json", "--save-as", "again.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (float v : ReadAudio(dir / "out.wav").samples) ASSERT_EQ(v, 3.0f) << "Init got the saved tick count";
    EXPECT_EQ(nlohmann::json::parse(ReadText(dir / "again.json"))["machines"][0]["state"], "AQMAAAA=");

    if (!MachineBuilt("protection")) return;
    // Quinbey protection's aux channel, chosen through the editor, is its saved state.
    WriteText(dir / "prot.json", R"({
      "length": {"ticks": 1},
      "machines": [{"name": "prot", "machine": "protection"}],
      "commands": [{"tick": 0, "machine": "prot", "command": "Set AuxChannel", "aux_channel": 3}]})");
    r = Run({"render", "prot.json", "--save"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(nlohmann::json::parse(ReadText(dir / "prot.json"))["machines"][0]["state"], "AQMAAAA=");
}

// Values a machine hands back go out at the next tick; attributes changed along the way reach
// it from their tick; texts a command shows can go to a file.
TEST_F(Song, FedBackValuesAttributesAndCommandTexts) {
    // The expected output is 2 in tick 0 and 40 from tick 1 through the automation; the Echo at
    // tick 2 sets Offset to 1234, so ticks 2 and 3 give 40 + 1234 = 1274.
    WriteText(dir / "echo.json", R"({
      "length": {"ticks": 4},
      "sources": [{"name": "quiet", "signal": "silence"}],
      "machines": [{"name": "p", "machine": "host_probe", "attributes": {"Bias": 2}}],
      "connections": [{"from": "quiet", "to": "p"}],
      "automation": [{"tick": 1, "machine": "p", "attributes": {"Bias": 40}}],
      "commands": [{"tick": 2, "machine": "p", "command": "Echo"},
                   {"tick": "end", "machine": "p", "command": "Report", "output": "report.txt"}],
      "outputs": [{"file": "out.wav", "from": "p"}]})");
    const RunResult r = Run({"render", "echo.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Audio out = ReadAudio(dir / "out.wav");
    ASSERT_EQ(out.samples.size(), 4u * Tick);
    for (int i = 0; i < 4 * Tick; ++i) {
        const int tick = i / Tick;
        ASSERT_EQ(out.samples[i], (tick < 1 ? 2 : 40) + (tick >= 2 ? 1234 : 0)) << i;
    }
    // The report comes after all 4 ticks: 22 mono blocks per tick, all in mode 3, and one track.
    EXPECT_EQ(ReadText(dir / "report.txt"), "ticks=4 blocks=88 frames=22048 modes=0,0,0,88 stereo=0 tracks=1\n");
    // The note gives the report's full path, not the relative name used in the song.
    EXPECT_TRUE(Contains(r.out, "wrote " + (dir / "report.txt").string() + "\n")) << r.out;
}

TEST_F(Song, TheExampleSongRendersWithItsAnalysisReport) {
    for (const char* m : {"parametric_eq", "protection"})
        if (!MachineBuilt(m)) GTEST_SKIP() << m << " is not built";
    const fs::path example = fs::path(TICKRACK_SOURCE_DIR) / "host/examples/three_sources.json";
    const RunResult r = Run({"render", example.string(), "--out", "example"});
    ASSERT_EQ(r.status, 0) << r.err;
    // 264576 frames is 48 ticks of 5512, just under the 264600 frames of a full six seconds, hence
    // 0:00:05.999.
    EXPECT_EQ(ReadText(dir / "example/analysis.txt").rfind("Sound analysis:\n\nStatistical data collected 264576 samples  (0:00:05.999)\n", 0), 0u)
        << ReadText(dir / "example/analysis.txt");
    const Audio mix = ReadAudio(dir / "example/mix.wav");
    EXPECT_EQ(mix.channels, 1);
    EXPECT_EQ(mix.samples.size(), 264576u);
}

TEST_F(Song, DemoRendersEveryBuiltMachineIntoOneFolder) {
    const RunResult r = Run({"demo", "--out", "demo"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir / "demo" / "demo.json"));
    for (const char* m : {"parametric_eq", "eq7", "orba", "two_pole_filter", "expander", "protection"}) {
        if (!MachineBuilt(m)) continue;
        const std::string file = std::string("demo/") + m + ".wav";
        EXPECT_TRUE(Contains(r.out, "wrote " + (dir / file).string())) << m;
        // Each demo file must last a whole number of 64-tick stretches.
        EXPECT_EQ(ReadAudio(dir / file).samples.size() % (64 * Tick), 0u) << m;
    }
    if (MachineBuilt("protection")) {
        EXPECT_EQ(ReadText(dir / "demo" / "analysis.txt").rfind("Sound analysis:\n", 0), 0u);
    }
}
