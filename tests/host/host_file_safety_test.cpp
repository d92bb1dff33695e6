// What tickrack does to the files around it: special destinations are written through, links
// are followed, a failing render replaces nothing, and no signal leaves a temporary file.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "tickrack_runner.h"

using namespace tickrack::test;

namespace {

constexpr int Tick = 5512;  // 44100 Hz, 120 bpm, 4 ticks per beat

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class FileSafety : public TickrackTest {
protected:
    void SetUp() override { WriteWav16(dir / "in.wav", 1, 44100, std::vector<int>(2 * Tick, 1000)); }
    // The probe passes its input on and adds its Bias: 1000 in, 1000 + bias out.
    std::vector<std::string> RunProbe(const std::string& out) { return {"run", "host_probe", "in.wav", out}; }
};

}  // namespace

TEST_F(FileSafety, ADeviceOrFifoIsWrittenThroughAndALinksTargetIsReplaced) {
    // A FIFO: the output arrives through it as a complete WAV stream, and the FIFO stays a FIFO.
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0644), 0);
    auto received = std::async(std::launch::async, [&] { return Slurp(dir / "pipe"); });
    RunResult r = Run(RunProbe("pipe"));
    ASSERT_EQ(r.status, 0) << r.err;
    WriteText(dir / "streamed.wav", received.get());
    struct stat st {};
    ASSERT_EQ(lstat((dir / "pipe").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    r = Run(RunProbe("file.wav"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadAudio(dir / "streamed.wav").samples, ReadAudio(dir / "file.wav").samples);
    EXPECT_EQ(ReadAudio(dir / "streamed.wav").samples.size(), 2u * Tick);

    // A link: its target gets the new file, the link stays a link.
    fs::create_directory(dir / "elsewhere");
    WriteText(dir / "elsewhere" / "real.wav", "old");
    fs::create_symlink("elsewhere/real.wav", dir / "link.wav");
    r = Run(RunProbe("link.wav"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir / "link.wav"));
    EXPECT_EQ(ReadAudio(dir / "elsewhere" / "real.wav").samples, ReadAudio(dir / "file.wav").samples);
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"elsewhere", "file.wav", "in.wav", "link.wav", "pipe", "streamed.wav"}));

    // A character device of our own (a second /dev/null) stays a device.
    if (geteuid() == 0) {
        ASSERT_EQ(mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
        r = Run(RunProbe("null"));
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(lstat((dir / "null").c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
}

// Every destination is checked before the render: a bad one gets one line and nothing is
// replaced, not even the outputs that could have been written.
TEST_F(FileSafety, ABadDestinationReplacesNothing) {
    fs::create_directory(dir / "folder");
    WriteText(dir / "first.wav", "keep me");
    WriteText(dir / "song.json", R"({"length": {"ticks": 1}, "sources": [{"name": "s", "signal": "silence"}],
      "outputs": [{"file": "first.wav", "from": "s"}, {"file": "SECOND", "from": "s", "format": "wav"}]})");
    const std::string song = Slurp(dir / "song.json");
    struct Case {
        std::string second;
        std::vector<std::string> options;
        std::string error;
    };
    const Case cases[] = {
        {"folder", {}, "cannot write '" + (dir / "folder").string() + "': it is a folder"},
        {".", {"--allow-any-path"}, "cannot write '" + (dir / ".").string() + "': it is a folder"},
        {"missing/x.wav", {}, "cannot write '" + (dir / "missing/x.wav").string() + "': folder '" + (dir / "missing").string() + "' does not exist"},
        {"ok.wav", {"--save-as", "nowhere/song.json"}, "cannot write 'nowhere/song.json': folder 'nowhere' does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        std::string text = song;
        text.replace(text.find("SECOND"), 6, c.second);
        WriteText(dir / "song.json", text);
        std::vector<std::string> args{"render", "song.json"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult r = Run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "tickrack: " + c.error + "\n");
        EXPECT_EQ(Slurp(dir / "first.wav"), "keep me");
        EXPECT_EQ(dir.Files(), (std::vector<std::string>{"first.wav", "folder", "in.wav", "song.json"}));
    }
}

// Whatever signal stops a render, the temporary output goes with it, and tickrack ends by that
// signal (as a shell expects) after one line saying so.
TEST_F(FileSafety, NoSignalLeavesATemporaryFile) {
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);  // SIGQUIT's default action would write a core file
    WriteText(dir / "long.json", R"({"length": {"seconds": 3600}, "sources": [{"name": "n", "signal": "noise"}],
      "outputs": [{"file": "out.wav", "from": "n"}]})");
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1}) {
        SCOPED_TRACE(strsignal(signal));
        const pid_t pid = StartTickrack({"render", "long.json"}, dir.path());
        // Wait until the temporary output exists and has samples in it.
        bool writing = false;
        for (int i = 0; i < 2000 && !writing; ++i) {
            for (const std::string& name : dir.Files())
                writing = writing || (name.rfind(".out.wav.tickrack-", 0) == 0 && fs::file_size(dir / name) > 100000);
            if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(writing);
        kill(pid, signal);
        const RunResult r = WaitForTickrack(pid, dir.path());
        EXPECT_EQ(r.status, 128 + signal);
        EXPECT_EQ(r.err, std::string("tickrack: interrupted by SIG") + sigabbrev_np(signal) + "; no output was written\n");
        EXPECT_EQ(dir.Files(), (std::vector<std::string>{"in.wav", "long.json"}));
    }
}
