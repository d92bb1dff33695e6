// Damaged input, end to end: samples that are NaN or infinite, audio files shorter than their
// header says and machine libraries cut short. Each renders or lists what it can, with one
// warning line that names the damage; --strict turns the warning into a failure.
#include <elf.h>
#include <link.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>

#include "tickrack_runner.h"

using namespace tickrack::test;

namespace {

constexpr int Rate = 44100;
constexpr int Tick = 5512;  // 120 bpm, 4 ticks per beat
constexpr float Scale = 32768.0f;
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

std::vector<float> Sine(int samples, double amplitude) {
    std::vector<float> v(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i) v[static_cast<size_t>(i)] = static_cast<float>(amplitude * std::sin(0.05 * i));
    return v;
}

const std::string Strict = "tickrack: --strict and 1 warning: nothing written";

}  // namespace

using Damage = TickrackTest;

// NaN, infinities and a finite sample that overflows at host scale (3e38 × 32768) reach no
// machine: they are 0 from the host's side, and one warning gives their count and the first
// frame (a stereo file: frame 1000 is sample 2001).
TEST_F(Damage, NonFiniteInputSamplesAreReplacedByZeroWithOneWarning) {
    std::vector<float> in = Sine(2 * 2 * Tick, 0.25);
    const size_t bad[] = {2 * 1000 + 1, 2 * 1500, 2 * 2000 + 1, 2 * (Tick + 7)};
    const float values[] = {NaN, Inf, 3e38f, -3e38f};
    for (size_t i = 0; i < 4; ++i) in[bad[i]] = values[i];
    WriteWavFloat(dir / "in.wav", 2, Rate, in);

    RunResult r = Run({"run", "host_probe", "in.wav", "out.wav", "--float"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "tickrack: warning: audio file 'in.wav': NaN or infinity at the host's scale (32768 per 1.0) in "
                     "4 samples, replaced by 0; the first at frame 1000\n");
    const Audio out = ReadAudio(dir / "out.wav");
    ASSERT_EQ(out.samples.size(), in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        const bool replaced = std::find(std::begin(bad), std::end(bad), i) != std::end(bad);
        ASSERT_EQ(out.samples[i], replaced ? 0.0f : in[i] * Scale) << "sample " << i;
    }

    r = Run({"--strict", "run", "host_probe", "in.wav", "strict.wav"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Lines(r.err).back(), Strict) << r.err;
    EXPECT_FALSE(fs::exists(dir / "strict.wav"));
}

// The machines whose filters kept one NaN for good: with the host's replacement, a file with
// NaN and infinity renders exactly as the same file with zeros there.
TEST_F(Damage, RecursiveFiltersRenderANaNFileLikeTheFileWithZeros) {
    std::vector<float> clean = Sine(4 * Tick, 0.5);
    clean[1000] = clean[3000] = 0.0f;
    std::vector<float> damaged = clean;
    damaged[1000] = NaN;
    damaged[3000] = 3e38f;
    WriteWavFloat(dir / "clean.wav", 1, Rate, clean);
    WriteWavFloat(dir / "damaged.wav", 1, Rate, damaged);
    int tested = 0;
    for (const char* machine : {"two_pole_filter", "parametric_eq", "orba", "eq7"}) {
        if (!MachineBuilt(machine)) continue;
        SCOPED_TRACE(machine);
        // 16-bit output went silent after the NaN, float output was NaN.
        for (const std::vector<std::string>& format : {std::vector<std::string>{"--bits", "16"}, {"--float"}}) {
            std::vector<std::string> clean{"run", machine, "clean.wav", "clean-out.wav"}, damaged{"run", machine, "damaged.wav", "out.wav"};
            clean.insert(clean.end(), format.begin(), format.end());
            damaged.insert(damaged.end(), format.begin(), format.end());
            ASSERT_EQ(Run(clean).status, 0);
            const RunResult r = Run(damaged);
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
            const Audio expected = ReadAudio(dir / "clean-out.wav"), out = ReadAudio(dir / "out.wav");
            ASSERT_EQ(out.samples.size(), expected.samples.size());
            for (size_t i = 0; i < out.samples.size(); ++i) ASSERT_EQ(out.samples[i], expected.samples[i]) << i;
        }
        ++tested;
    }
    if (tested == 0) GTEST_SKIP() << "none of the filter machines is built";
}

// A machine whose output turns NaN from finite input is named once with its tick; what it
// made is 0 for the machines after it and for the files, so they go on working.
TEST_F(Damage, AMachineThatMakesNaNIsNamedOnceAndItsOutputBecomesZero) {
    WriteText(dir / "song.json", R"({
      "length": {"ticks": 4},
      "sources": [{"name": "quiet", "signal": "silence"}],
      "machines": [{"name": "p", "machine": "host_probe", "parameters": {"Offset": 3}},
                   {"name": "q", "machine": "host_probe", "parameters": {"Offset": 7}}],
      "connections": [{"from": "quiet", "to": "p"}, {"from": "p", "to": "q"}],
      "automation": [{"tick": 2, "machine": "p", "set": {"Mark": 254}}],
      "outputs": [{"file": "p.wav", "from": "p", "float": true}, {"file": "q.wav", "from": "q", "float": true}]})");
    RunResult r = Run({"render", "song.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "tickrack: warning: p (Host Probe) made NaN or infinite output from finite input from tick 2 on; "
                     "11024 samples replaced by 0\n");
    const Audio p = ReadAudio(dir / "p.wav"), q = ReadAudio(dir / "q.wav");
    ASSERT_EQ(p.samples.size(), 4u * Tick);
    ASSERT_EQ(q.samples.size(), 4u * Tick);
    for (int i = 0; i < 4 * Tick; ++i) {
        ASSERT_EQ(p.samples[i], i < 2 * Tick ? 3.0f : 0.0f) << i;
        ASSERT_EQ(q.samples[i], i < 2 * Tick ? 10.0f : 7.0f) << i;
    }
    r = Run({"--strict", "render", "song.json", "--out", "strict"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Lines(r.err).back(), Strict) << r.err;
    EXPECT_FALSE(fs::exists(dir / "strict" / "p.wav"));
}

// A WAV cut short is read as far as it goes and a FLAC cut short reads fewer frames than its
// header gives: each gets a warning, and the frames it has come through unchanged.
TEST_F(Damage, AudioFilesShorterThanTheirHeaderSayAreNamed) {
    const int frames = 100000;
    std::vector<int> ramp(frames);
    for (int i = 0; i < frames; ++i) ramp[static_cast<size_t>(i)] = i % 20000 - 10000;
    WriteWav16(dir / "full.wav", 1, Rate, ramp);
    ASSERT_EQ(Run({"run", "host_probe", "full.wav", "full.flac"}).status, 0);
    const uint64_t wavSize = fs::file_size(dir / "full.wav");
    const uint64_t header = wavSize - 2 * frames;
    fs::copy_file(dir / "full.wav", dir / "cut.wav");
    fs::resize_file(dir / "cut.wav", header + 2 * 30000);
    fs::copy_file(dir / "full.flac", dir / "cut.flac");
    fs::resize_file(dir / "cut.flac", fs::file_size(dir / "full.flac") * 6 / 10);

    RunResult r = Run({"run", "host_probe", "cut.wav", "out.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "tickrack: warning: audio file 'cut.wav' is shorter than its header says (RIFF: " +
                         std::to_string(wavSize - 8) + " bytes given, " + std::to_string(header + 2 * 30000 - 8) +
                         " there); only the 30000 frames it holds are read\n");
    Audio out = ReadAudio(dir / "out.wav");
    ASSERT_EQ(out.samples.size(), 30000u);
    for (int i = 0; i < 30000; ++i) ASSERT_EQ(out.samples[i], ramp[i]) << i;

    r = Run({"run", "host_probe", "cut.flac", "out.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string start = "tickrack: warning: audio file 'cut.flac' ended after ";
    const std::string end = " of the 100000 frames its header gives; the rest is silence";
    ASSERT_EQ(Lines(r.err).size(), 1u) << r.err;
    ASSERT_EQ(r.err.rfind(start, 0), 0u) << r.err;
    ASSERT_EQ(r.err.substr(r.err.size() - end.size() - 1), end + "\n") << r.err;
    const int got = std::stoi(r.err.substr(start.size()));
    EXPECT_GT(got, 0);
    EXPECT_LT(got, frames);
    out = ReadAudio(dir / "out.wav");
    ASSERT_EQ(out.samples.size(), static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) ASSERT_EQ(out.samples[i], i < got ? ramp[i] : 0) << i;

    r = Run({"--strict", "run", "host_probe", "cut.wav", "strict.wav"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Lines(r.err).back(), Strict) << r.err;
    EXPECT_FALSE(fs::exists(dir / "strict.wav"));
}

namespace {

ElfW(Ehdr) ReadElfHeader(const fs::path& path) {
    ElfW(Ehdr) header{};
    std::ifstream(path, std::ios::binary).read(reinterpret_cast<char*>(&header), sizeof header);
    return header;
}

// The first loadable segment whose bytes reach past `size`: its index and where it ends.
std::pair<int, uint64_t> SegmentPast(const fs::path& path, uint64_t size) {
    const ElfW(Ehdr) header = ReadElfHeader(path);
    std::ifstream in(path, std::ios::binary);
    for (int i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) p{};
        in.seekg(static_cast<std::streamoff>(header.e_phoff + static_cast<uint64_t>(i) * sizeof p));
        in.read(reinterpret_cast<char*>(&p), sizeof p);
        if (p.p_type == PT_LOAD && p.p_offset + p.p_filesz > size) return {i, p.p_offset + p.p_filesz};
    }
    return {-1, 0};
}

}  // namespace

// A machine library cut short used to bring tickrack down inside dlopen (SIGBUS on the first
// page past the file's end). Its headers are checked first: it is skipped with one line, the
// other machines are listed and can be found by name, and running it is one error.
TEST_F(Damage, AMachineLibraryCutShortIsSkipped) {
    const fs::path probe = fs::path(TestMachineDir()) / "host_probe.so";
    const uint64_t size = fs::file_size(probe);
    const ElfW(Ehdr) header = ReadElfHeader(probe);
    const fs::path folder = dir / "machines";
    fs::create_directories(folder);
    const auto cut = [&](const std::string& name, uint64_t bytes) {
        fs::copy_file(probe, folder / name);
        fs::resize_file(folder / name, bytes);
        return (folder / name).string();
    };
    // The same 3000 bytes with the section header table dropped from the ELF header, as a
    // stripped library has it: then only the loadable segments show the cut.
    const std::string stripped = cut("stripped.so", 3000);
    {
        ElfW(Ehdr) h = header;
        h.e_shoff = 0;
        h.e_shnum = 0;
        h.e_shstrndx = 0;
        std::fstream(stripped, std::ios::binary | std::ios::in | std::ios::out).write(reinterpret_cast<const char*>(&h), sizeof h);
    }
    const auto [segment, segmentEnd] = SegmentPast(probe, 3000);
    ASSERT_GE(segment, 0);
    const uint64_t tableEnd = header.e_shoff + uint64_t{header.e_shnum} * header.e_shentsize;
    const auto past = [](uint64_t bytes, const std::string& what, uint64_t end) {
        return "the file has " + std::to_string(bytes) + " bytes but " + what + " ends at byte " + std::to_string(end) +
               " (a copy cut short?)";
    };
    struct Case { std::string path, problem; };
    const Case cases[] = {
        {cut("a3000.so", 3000), past(3000, "its section header table", tableEnd)},
        {cut("lastbyte.so", size - 1), past(size - 1, "its section header table", tableEnd)},
        {stripped, past(3000, "its loadable segment " + std::to_string(segment), segmentEnd)},
        {cut("tiny.so", 10), "it is not an ELF shared library"},
    };
    std::vector<std::string> skipped;
    for (const Case& c : cases) skipped.push_back("tickrack: skipped '" + c.path + "' cannot be loaded: " + c.problem);
    std::sort(skipped.begin(), skipped.end());  // listed by file name

    RunResult r = Run({"--machines", folder.string(), "list"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = Lines(r.err);
    ASSERT_EQ(lines.size(), skipped.size() + 1) << r.err;  // and the test machine with the broken descriptor
    lines.erase(std::remove_if(lines.begin(), lines.end(), [](const std::string& l) { return Contains(l, "bad_descriptor"); }),
                lines.end());
    EXPECT_EQ(lines, skipped);
    EXPECT_TRUE(Contains(r.out, "host_probe         effect   15   Probe        Host Probe (tickrack tests)\n")) << r.out;

    r = Run({"--machines", folder.string(), "info", "Probe"});  // by short name: every library is looked at
    EXPECT_EQ(r.status, 0) << r.err;
    WriteWav16(dir / "in.wav", 1, Rate, std::vector<int>(100, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        r = Run({"run", c.path, "in.wav", "out.wav"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
        EXPECT_EQ(r.err, "tickrack: '" + c.path + "' cannot be loaded: " + c.problem + "\n");
    }
}
