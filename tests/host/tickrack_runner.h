// Running the real tickrack binary in tests, and the audio files it reads and writes.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tickrack::test {

namespace fs = std::filesystem;

struct RunResult {
    int status = -1;  // exit status
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs build/host/tickrack with `args`, in `dir`, and waits for it.
RunResult RunTickrack(const std::vector<std::string>& args, const fs::path& dir);
// The same in two steps, for a test that acts while tickrack runs. A process ended by a
// signal has status 128 + the signal's number.
pid_t StartTickrack(const std::vector<std::string>& args, const fs::path& dir);
RunResult WaitForTickrack(pid_t pid, const fs::path& dir);
// Runs a /bin/sh script in `dir`, where $TICKRACK is build/host/tickrack with the test
// machines on its search path (for pipes: "cat in.wav | $TICKRACK run ... - - | cat > out").
RunResult RunShell(const std::string& script, const fs::path& dir);

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }
    // Names of the files in the folder, sorted.
    std::vector<std::string> Files() const;

private:
    fs::path path_;
};

// 16-bit WAV of interleaved samples given in 16-bit steps.
void WriteWav16(const fs::path& path, int channels, int rate, const std::vector<int>& samples);
// 32-bit float WAV of interleaved samples at file scale (full scale 1.0), NaN and all.
void WriteWavFloat(const fs::path& path, int channels, int rate, const std::vector<float>& samples);
struct Audio {
    int channels = 0;
    int rate = 0;
    std::vector<float> samples;  // interleaved, host scale (16-bit steps)
};
Audio ReadAudio(const fs::path& path);

std::string ReadText(const fs::path& path);
void WriteText(const fs::path& path, const std::string& text);

bool Contains(const std::string& text, const std::string& part);
// The lines of `text`, without their newlines.
std::vector<std::string> Lines(const std::string& text);

// Folder of the test machines (the probe and the library with a broken descriptor).
std::string TestMachineDir();
// Whether build/machines/<folder>.so exists.
bool MachineBuilt(const std::string& folder);

// Runs tickrack in its own temporary folder, with the test machines on the search path.
class TickrackTest : public ::testing::Test {
protected:
    RunResult Run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--machines", TestMachineDir()});
        return RunTickrack(args, dir.path());
    }
    TempDir dir;
};

}  // namespace tickrack::test
