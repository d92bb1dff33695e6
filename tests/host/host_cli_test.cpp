// tickrack list, info and run, end to end: the real binary on small generated files.
#include <gtest/gtest.h>

#include "tickrack_runner.h"

using namespace tickrack::test;

namespace {
// Sample rate of every generated input file. At 120 bpm and 4 ticks per beat a tick is 44100 * 60
// / 480 = 5512.5 frames, and the tests below expect 5512.
constexpr int Rate = 44100;
}  // namespace

using Cli = TickrackTest;

TEST_F(Cli, ListShowsEveryMachineAndSkipsWhatIsNotOne) {
    const RunResult r = Run({"list"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Contains(r.out, "host_probe         effect   15   Probe        Host Probe (tickrack tests)\n")) << r.out;
    // The whole of standard error must be this one line, so bad_descriptor.so must be the only
    // library in the test machine folder that gets skipped.
    EXPECT_EQ(r.err, "tickrack: skipped '" + TestMachineDir() +
                         "/bad_descriptor.so' has a broken descriptor: unknown machine type 7\n");
    // broadcast is optional in the build, so its row is checked only when it exists.
    if (MachineBuilt("broadcast")) {
        EXPECT_TRUE(Contains(r.out, "broadcast          control  12   Tx           Sablewood Broadcast (Dunmore)\n"));
    }
}

TEST_F(Cli, InfoPrintsTheDescriptorWithTheMachinesOwnValueTexts) {
    const RunResult r = Run({"info", "Probe"});  // by short name
    ASSERT_EQ(r.status, 0) << r.err;
    // Each line is only searched for somewhere in the output, so the order of these lines is not
    // checked. The value texts after min, default and max come from the machine itself.
    for (const char* line : {
             "Host Probe\n",
             "  type         effect, interface version 15, mixes its own inputs\n",
             "  tracks       1..4\n",
             "  0  \"Offset\"  word 0..65534, no-value 65535, default 0, flags 2\n      DC added to the output\n"
             "      min 0 \"v=0/0\", default 0 \"v=0/0\", max 65534 \"v=65534/0\"\n",
             "  1  \"Mark\"  byte 0..254, no-value 255, default 5, flags 2\n",
             "Track parameters (2 per track; set them as NAME[TRACK]):\n",
             "      min 0 \"v=0/3\", default 0 \"v=0/3\", max 1000 \"v=1000/3\"\n",
             "Attributes (1):\n  0  \"Bias\"  0..1000, default 0\n",
             "Menu:\n  0  \"Report\"\n  1  \"Echo\"\n  2  \"About\"\n",
         })
        EXPECT_TRUE(Contains(r.out, line)) << line << "\nin:\n" << r.out;
    if (MachineBuilt("protection")) {
        // Looking the machine up by its display name, not its short name.
        const RunResult p = Run({"info", "Quinbey protection"});  // by display name
        EXPECT_TRUE(Contains(p.out, "      min 0 \"-inf dB\", default 32768 \"0.0dB\", max 65534 \"14.0dB\"\n")) << p.out;
        EXPECT_TRUE(Contains(p.out, "      min 0 \"Analyse (0)\", default 1 \"Ana + Prot (1)\", max 6 \"Prot (6)\"\n"));
    }
}

// Parameter changes reach the machine at the first sample of their tick, for tick lengths
// that are and are not multiples of the block length; the output is as long as the input.
TEST_F(Cli, RunAppliesEachSettingFromItsTickSampleAccurately) {
    struct Timing { int bpm, tpb, samplesPerTick; };
    // 5512 frames is 21 blocks of 256 plus 136. Two tempos are used so that parameter timing is
    // checked against more than one tick length.
    for (const Timing t : {Timing{120, 4, 5512}, Timing{125, 3, 7056}}) {
        SCOPED_TRACE(t.samplesPerTick);
        // Five whole ticks plus a 100-frame partial tick, so the output length must follow the
        // input and not be rounded to whole ticks.
        const int frames = 5 * t.samplesPerTick + 100;
        WriteWav16(dir / "in.wav", 1, Rate, std::vector<int>(frames, 0));
        const RunResult r = Run({"run", "host_probe", "in.wav", "out.wav", "--bpm", std::to_string(t.bpm), "--tpb",
                                 std::to_string(t.tpb), "--tracks", "2", "--set", "Offset=100", "--set", "Offset=250@3",
                                 "--set", "Track Offset[1]=7@2", "--set", "Mark=9@1", "--attr", "Bias=5"});
        ASSERT_EQ(r.status, 0) << r.err;
        const Audio out = ReadAudio(dir / "out.wav");
        ASSERT_EQ(out.samples.size(), static_cast<size_t>(frames));
        for (int i = 0; i < frames; ++i) {
            const int tick = i / t.samplesPerTick;
            // The input is silent, so the output is the sum of the settings: Bias 5, plus Offset
            // (100, then 250 from tick 3), plus track 1's offset (7 from tick 2). Mark=9@1 leaves
            // this sum unchanged. Example with 5512-frame ticks: frame 11023 is in tick 1 and
            // gives 105; frame 16536 is in tick 3 and gives 262.
            const float expected = 5 + (tick < 3 ? 100 : 250) + (tick >= 2 ? 7 : 0);
            ASSERT_EQ(out.samples[i], expected) << "frame " << i;
        }
    }
}

TEST_F(Cli, RunPrintsMessageBoxesAndShownTextsOfItsCommands) {
    WriteWav16(dir / "in.wav", 1, Rate, std::vector<int>(5512 * 2, 0));
    // "report" is lower case while the menu says "Report", so menu entries are matched regardless
    // of case.
    const RunResult r = Run({"run", "host_probe", "in.wav", "out.wav", "--command", "About", "--command", "report"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Contains(r.out, "--- message box \"About probe\" from host_probe (Host Probe) ---\n"
                                "Host Probe\nfor tickrack's tests\n"))
        << r.out;
    // Two ticks of 5512 frames: 21 blocks of 256 and one of 136 each, all processed in place.
    EXPECT_TRUE(Contains(r.out, "--- host_probe (Host Probe) ---\n"
                                "ticks=2 blocks=44 frames=11024 modes=0,0,0,44 stereo=0 tracks=1\n"))
        << r.out;
    // 11024 frames / 44100 Hz = 0.24997 s, shown rounded as 0.250.
    EXPECT_TRUE(Contains(r.out, "wrote out.wav (wav 16-bit, mono, 44100 Hz, 0.250 s)\n")) << r.out;
}

// Every bad input: one line on standard error naming the problem, a non-zero exit, and no
// output file (nor a temporary one) left in the folder.
TEST_F(Cli, BadInputGetsOneLineAndLeavesNoOutput) {
    WriteWav16(dir / "in.wav", 1, Rate, std::vector<int>(5512 * 2, 0));
    WriteText(dir / "notaudio.wav", "this is text, not audio\n");
    WriteText(dir / "bad.json", "{ \"sources\": [ }");
    // The prefix opens four levels ({, [, {, {). Sixty more '[' bring the depth to 64, so the
    // bracket at offset prefix + 60 is the first one past the limit.
    const std::string deepPrefix = R"({"machines": [{"machine": "host_probe", "parameters": {"Offset": )";
    WriteText(dir / "deep.json", deepPrefix + std::string(100000, '[') + std::string(100000, ']') + "}}]}");
    // "atributes" is misspelled on purpose: unknown keys must be rejected, not ignored.
    WriteText(dir / "typo.json", R"({"machines": [{"machine": "host_probe", "atributes": {}}]})");
    // a feeds b and b feeds a, a cycle that cannot be ordered.
    WriteText(dir / "loop.json", R"({"length": {"ticks": 1},
        "machines": [{"name": "a", "machine": "host_probe"}, {"name": "b", "machine": "host_probe"}],
        "connections": [{"from": "a", "to": "b"}, {"from": "b", "to": "a"}],
        "outputs": [{"file": "out.wav", "from": "b"}]})");
    // The command's report goes into a folder that does not exist, so the failure only shows up
    // when the report is written.
    WriteText(dir / "report.json", R"({"length": {"ticks": 1}, "machines": [{"name": "p", "machine": "host_probe"}],
        "commands": [{"machine": "p", "command": "Report", "output": "nowhere/report.txt"}],
        "outputs": [{"file": "out.wav", "from": "p"}]})");
    // Snapshot of the folder before any case runs. Every case must leave the folder exactly like
    // this, which catches leftover output and temporary files.
    const std::vector<std::string> prepared = dir.Files();
    const std::string probeRun[] = {"run", "host_probe", "in.wav", "out.wav"};
    // Builds a valid run of host_probe and appends the one faulty option under test.
    auto probe = [&](std::vector<std::string> extra) {
        std::vector<std::string> args(std::begin(probeRun), std::end(probeRun));
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    // A real shared library that exports neither entry point.
    const std::string castlib = std::string(TICKRACK_PLATFORM_DIR) + "/libcastlib.so";
    struct Case { std::vector<std::string> args; std::string error; };
    // Each expected error is matched only as a prefix of the line. That is why texts ending in ":
    // " leave the parser's or decoder's own detail unchecked. Mark's 255 and Offset's 65535 are
    // their no-value codes, so they are outside the settable range. in.wav holds two ticks, so
    // tick 2 is already past the end.
    const Case cases[] = {
        {{"run", "host_probe", "missing.wav", "out.wav"}, "audio file 'missing.wav' does not exist"},
        {{"run", "host_probe", "notaudio.wav", "out.wav"}, "cannot read audio file 'notaudio.wav': "},
        {{"render", "bad.json"}, "bad.json is not valid JSON: "},
        {{"render", "deep.json"},
         "deep.json is nested deeper than 64 levels (at offset " + std::to_string(deepPrefix.size() + 60) + ")"},
        {{"render", "missing.json"}, "song file 'missing.json' does not exist"},
        {{"render", "typo.json"}, "typo.json: machines[0]: unknown key 'atributes'"},
        {{"render", "loop.json"}, "the connections form a loop through 'a', 'b'"},
        {{"render", "report.json"}, "cannot write '" + (dir / "nowhere/report.txt").string() + "': folder '" +
                                        (dir / "nowhere").string() + "' does not exist"},
        {{"run", "nosuch", "in.wav", "out.wav"}, "unknown machine 'nosuch' (tickrack list shows the machines found)"},
        {probe({"--set", "Nope=1"}),
         "host_probe (Host Probe) has no parameter 'Nope' (parameters: 'Offset', 'Mark', 'Track Offset', 'Track Word')"},
        {probe({"--attr", "Nope=1"}), "host_probe (Host Probe) has no attribute 'Nope' (attributes: 'Bias')"},
        {probe({"--command", "Nope"}), "host_probe (Host Probe) has no menu entry 'Nope' (menu: 'Report', 'Echo', 'About')"},
        {probe({"--set", "Offset=70000"}), "value 70000 is outside the range 0..65534 of 'Offset' of host_probe (Host Probe)"},
        {probe({"--set", "Mark=255"}), "value 255 is outside the range 0..254 of 'Mark' of host_probe (Host Probe)"},
        {probe({"--attr", "Bias=1001"}), "value 1001 is outside the range 0..1000 of attribute 'Bias' of host_probe (Host Probe)"},
        {probe({"--set", "Track Offset[4]=1"}), "host_probe (Host Probe) has no track 4 (tracks 0..3)"},
        {probe({"--tracks", "5"}), "host_probe (Host Probe) takes 1..4 tracks, not 5"},
        {probe({"--set", "Offset=1@2"}), "automation of 'host_probe' at tick 2 lies beyond the end of the song (ticks 0..1)"},
        {probe({"--set", "Offset=x"}),
         "'x' is neither a whole number nor a value text of 'Offset' of host_probe (Host Probe) (tickrack info shows its texts)"},
        {{"run", "host_probe", "in.wav", "nowhere/out.wav"}, "cannot write 'nowhere/out.wav': folder 'nowhere' does not exist"},
        {{"run", "host_probe", "in.wav", "out.xyz"}, "cannot tell the format of 'out.xyz' from its name; give --format"},
        {{"run", castlib, "in.wav", "out.wav"},
         "'" + castlib + "' is not a machine library: it does not export GetInfo and CreateMachine"},
        {{"run", "bad_descriptor", "in.wav", "out.wav"},
         "'" + TestMachineDir() + "/bad_descriptor.so' has a broken descriptor: unknown machine type 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const RunResult r = Run(c.args);
        // Failures of the input or the environment exit with 1, unlike usage errors, which exit
        // with 2.
        EXPECT_EQ(r.status, 1);
        const std::vector<std::string> lines = Lines(r.err);
        ASSERT_EQ(lines.size(), 1u) << r.err;
        // rfind(x, 0) == 0 is true only when the line starts with "tickrack: " followed by the
        // expected text.
        EXPECT_EQ(lines[0].rfind("tickrack: " + c.error, 0), 0u) << lines[0];
        EXPECT_EQ(dir.Files(), prepared) << "something was left behind";
    }
}

// A command line that does not parse, or whose options contradict each other, gets one
// "tickrack:" line with a pointer to the help of the command it was reading, and status 2;
// nothing is written. --help and --version print to standard output and exit 0.
TEST_F(Cli, UsageErrorsGetOneLineAndStatusTwo) {
    // A real input and a valid one-tick song, so that each case fails only because of its
    // arguments.
    WriteWav16(dir / "in.wav", 1, Rate, std::vector<int>(5512, 0));
    WriteText(dir / "song.json", R"({"length": {"ticks": 1}})");
    const std::vector<std::string> prepared = dir.Files();
    const std::string run = "(tickrack run --help shows the usage)";
    struct Case { std::vector<std::string> args; std::string part, hint; };
    // "120.5" is not a whole number, and 99999999999 does not fit in an int. The last two cases
    // are options that each parse but contradict each other.
    const Case cases[] = {
        {{"run", "host_probe", "in.wav", "out.wav", "--bpm", "120.5"}, "--bpm", run},
        {{"run", "host_probe", "in.wav", "out.wav", "--tracks", "99999999999"}, "--tracks", run},
        {{"run", "host_probe", "in.wav", "out.wav", "--bogus"}, "--bogus", run},
        {{"run", "host_probe", "in.wav"}, "OUT", run},
        {{}, "subcommand", "(tickrack --help shows the usage)"},
        {{"run", "host_probe", "in.wav", "out.wav", "--float", "--bits", "16"},
         "--float writes 32- or 64-bit samples; it cannot go with --bits 16", run},
        {{"render", "song.json", "--save", "--save-as", "other.json"}, "--save", "(tickrack render --help shows the usage)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        const RunResult r = Run(c.args);
        EXPECT_EQ(r.status, 2);
        const std::vector<std::string> lines = Lines(r.err);
        ASSERT_EQ(lines.size(), 1u) << r.err;
        EXPECT_EQ(lines[0].rfind("tickrack: ", 0), 0u) << lines[0];
        EXPECT_TRUE(Contains(lines[0], c.part)) << lines[0];
        // The help pointer must end the line, and it must name the subcommand that was being
        // parsed, or the top-level help when no subcommand was given.
        EXPECT_EQ(lines[0].substr(lines[0].size() - c.hint.size()), c.hint) << lines[0];
        EXPECT_EQ(dir.Files(), prepared) << "something was written";
    }
    // --help and --version succeed with nothing on standard error, including help for a
    // subcommand.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"run", "--help"}, {"--version"}}) {
        const RunResult r = Run(args);
        EXPECT_EQ(r.status, 0) << args[0];
        EXPECT_EQ(r.err, "");
        EXPECT_FALSE(r.out.empty());
    }
    EXPECT_EQ(Run({"--version"}).out, "tickrack 0.1.0\n");
}

// A track value set at a tick where the machine has fewer tracks reaches it only once the
// track comes into use: a warning says so, for run and for songs whose automation changes
// the track count; with --strict nothing is rendered.
TEST_F(Cli, TrackValuesBeyondTheTrackCountAreWarnedOf) {
    WriteWav16(dir / "in.wav", 1, Rate, std::vector<int>(4 * 5512, 0));
    // With 2 tracks, track 3 does not exist for the whole run. Its value is warned about and never
    // takes effect, while track 1's 4 does.
    RunResult r = Run({"run", "host_probe", "in.wav", "out.wav", "--tracks", "2", "--set", "Track Offset[3]=9",
                       "--set", "Track Offset[1]=4"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "tickrack: warning: host_probe (Host Probe): 'Track Offset[3]' at tick 0: the machine has 2 tracks "
                     "then, so track 3 gets the value only once the track count reaches 4\n");
    // Silent input, Offset at its default of 0 and no Bias leave track 1's 4 as the only
    // contribution.
    for (float v : ReadAudio(dir / "out.wav").samples) ASSERT_EQ(v, 4.0f);

    // Tracks 1 -> 4 at tick 2: the value for track 2 at tick 1 waits for it, the one for track 3
    // at tick 2 does not.
    WriteText(dir / "song.json", R"({
      "length": {"ticks": 4},
      "sources": [{"name": "quiet", "signal": "silence"}],
      "machines": [{"name": "p", "machine": "host_probe", "tracks": 1}],
      "connections": [{"from": "quiet", "to": "p"}],
      "automation": [{"tick": 1, "machine": "p", "set": {"Track Offset[2]": 5}},
                     {"tick": 2, "machine": "p", "tracks": 4, "set": {"Track Offset[3]": 6}}],
      "outputs": [{"file": "song.wav", "from": "p"}]})");
    // Only the tick 1 value is warned about. At tick 2 the same entry raises the count to 4, so
    // track 3 exists when its value arrives.
    r = Run({"render", "song.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "tickrack: warning: p (Host Probe): 'Track Offset[2]' at tick 1: the machine has 1 track then, "
                     "so track 2 gets the value only once the track count reaches 3\n");
    const Audio out = ReadAudio(dir / "song.wav");
    ASSERT_EQ(out.samples.size(), 4u * 5512);
    // Ticks 0 and 1 are 0. From tick 2 the output is 11 = 5 + 6: track 2's held value 5 lands once
    // there are 4 tracks, together with track 3's 6.
    for (size_t i = 0; i < out.samples.size(); ++i) ASSERT_EQ(out.samples[i], i < 2 * 5512 ? 0.0f : 11.0f) << i;

    // Removed so that the check after the strict run proves it wrote nothing, rather than finding
    // the earlier file.
    fs::remove(dir / "song.wav");
    // --strict comes before the subcommand, as a global option. The single track warning then
    // turns the render into a failure.
    r = Run({"--strict", "render", "song.json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Lines(r.err).back(), "tickrack: --strict and 1 warning: nothing written") << r.err;
    EXPECT_FALSE(fs::exists(dir / "song.wav"));
}

TEST_F(Cli, ValueTextsFollowTheAttributesGiven) {
    // Skipped, not failed, when this machine is not part of the build.
    if (!MachineBuilt("parametric_eq")) GTEST_SKIP() << "parametric_eq is not built";
    std::vector<float> noise;
    // Deterministic noise: (i * 7919) % 200 - 100 lies in -100..99, so the samples are in
    // -0.25..0.2475.
    for (int i = 0; i < 4000; ++i) noise.push_back(static_cast<float>((i * 7919) % 200 - 100) / 400.0f);
    WriteWavFloat(dir / "in.wav", 1, Rate, noise);
    // With a gain range of +-12 dB, +6 dB lies halfway up: raw 32767 * 1.5, whose nearest
    // text the machine gives is that of 49150 (with the default +-36 dB it would be 38228).
    const auto run = [&](const std::string& out, const std::string& gain) {
        // The attribute is given alongside the text setting, and the text has to be read against
        // the narrowed +-12 dB range.
        const RunResult r = Run({"run", "parametric_eq", "in.wav", out, "--attr", "Min/max gain (dB)=12", "--set",
                                 "LPF-Gain=" + gain, "--float"});
        EXPECT_EQ(r.status, 0) << r.err;
        return ReadAudio(dir / out).samples;
    };
    const std::vector<float> text = run("text.wav", "+6 dB");
    // The text "+6 dB" must render exactly as its raw value under the given attribute.
    EXPECT_EQ(text, run("raw.wav", "49150"));
    // It must differ from the raw value the text has under the default attribute, which shows the
    // attribute was applied before the text was resolved.
    EXPECT_NE(text, run("default.wav", "38228"));
}
