// Damaged input, end to end: machine libraries cut short.
#include <elf.h>
#include <link.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "tickrack_runner.h"

using namespace tickrack::test;

namespace {
constexpr int Rate = 44100;
}  // namespace

using Damage = TickrackTest;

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
