/*
 * Starts the tickrack binary or a shell as a child process in a given folder, with its standard
 * output and error written to .stdout and .stderr in that folder, then waits for it and reads
 * those files into a RunResult before deleting them. StartTickrack and WaitForTickrack must be
 * given the same folder, because the waiting half finds the output by that path; RunTickrack and
 * RunShell do both steps in one call. The rest are helpers for tests: a temporary folder deleted
 * with its owner, WAV writing and reading through libsndfile with samples read back at 16-bit step
 * scale, and text splitting.
 */
#include "tickrack_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include <sndfile.h>

extern char** environ;

namespace tickrack::test {

namespace {

// The child's working folder is set by switching this process's current folder around posix_spawn,
// since the child inherits it, and switching back straight after, whether or not the spawn worked.
pid_t Spawn(std::vector<std::string> all, const fs::path& dir) {
    const fs::path out = dir / ".stdout", err = dir / ".stderr";
    std::vector<char*> argv;
    // `all` is taken by value, so these char pointers into its strings stay valid for the whole
    // posix_spawn call, which needs writable char* arguments.
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // O_TRUNC makes each run start with empty output files rather than adding to what an earlier
    // run in the same folder left.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string previous = fs::current_path().string();
    fs::current_path(dir);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so argv[0] must be a path to the program, as the binary
    // path and /bin/sh are.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    fs::current_path(previous);
    posix_spawn_file_actions_destroy(&actions);
    // On failure no child exists and nothing has been waited for; the caller gets an exception
    // instead of a pid.
    if (spawned != 0) throw std::runtime_error("cannot start " + all[0]);
    return pid;
}

}  // namespace

pid_t StartTickrack(const std::vector<std::string>& args, const fs::path& dir) {
    // --no-progress always comes first, so callers' arguments follow it in the order given.
    std::vector<std::string> all{TICKRACK_HOST_BINARY, "--no-progress"};
    all.insert(all.end(), args.begin(), args.end());
    return Spawn(all, dir);
}

RunResult RunShell(const std::string& script, const fs::path& dir) {
    // The single quotes make the binary and its options one shell assignment; a script that writes
    // $TICKRACK unquoted gets them split back into separate words.
    const std::string tickrack = std::string("TICKRACK='") + TICKRACK_HOST_BINARY + " --no-progress --machines " +
                                 TICKRACK_TEST_MACHINE_DIR + "'; ";
    return WaitForTickrack(Spawn({"/bin/sh", "-c", tickrack + script}, dir), dir);
}

RunResult WaitForTickrack(pid_t pid, const fs::path& dir) {
    int status = 0;
    waitpid(pid, &status, 0);
    const fs::path out = dir / ".stdout", err = dir / ".stderr";
    RunResult result;
    // A normal exit gives its exit code; a signal gives 128 plus its number, so a child killed by
    // SIGTERM (15) reports 143, as shells do.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = ReadText(out);
    result.err = ReadText(err);
    // The output files are deleted so that the next run in this folder, and TempDir::Files, do not
    // see them.
    fs::remove(out);
    fs::remove(err);
    return result;
}

RunResult RunTickrack(const std::vector<std::string>& args, const fs::path& dir) {
    return WaitForTickrack(StartTickrack(args, dir), dir);
}

TempDir::TempDir() {
    std::random_device random;
    // The process id and a random number together keep folders apart across parallel test
    // processes and across several TempDirs in one process.
    path_ = fs::temp_directory_path() / ("tickrack-test-" + std::to_string(getpid()) + "-" + std::to_string(random()));
    fs::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, ec);
}

std::vector<std::string> TempDir::Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename().string());
    // directory_iterator gives no fixed order, so names are sorted to make comparisons repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

SNDFILE* OpenWav(const fs::path& path, int channels, int rate, int subtype) {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = SF_FORMAT_WAV | subtype;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) throw std::runtime_error("cannot write " + path.string());
    return file;
}

}  // namespace

void WriteWav16(const fs::path& path, int channels, int rate, const std::vector<int>& samples) {
    SNDFILE* file = OpenWav(path, channels, rate, SF_FORMAT_PCM_16);
    std::vector<short> shorts(samples.begin(), samples.end());
    // The frame count is samples divided by channels, so with 2 channels and 5 samples only 2
    // frames are written.
    sf_writef_short(file, shorts.data(), static_cast<sf_count_t>(shorts.size() / channels));
    sf_close(file);
}

void WriteWavFloat(const fs::path& path, int channels, int rate, const std::vector<float>& samples) {
    SNDFILE* file = OpenWav(path, channels, rate, SF_FORMAT_FLOAT);
    sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size() / channels));
    sf_close(file);
}

Audio ReadAudio(const fs::path& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) throw std::runtime_error("cannot read " + path.string());
    Audio audio{info.channels, info.samplerate, std::vector<float>(static_cast<size_t>(info.frames * info.channels))};
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    if (subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE) {
        sf_readf_float(file, audio.samples.data(), info.frames);
        // Float files use full scale 1.0; multiplying by 32768 puts them on the 16-bit step scale,
        // so 0.5 becomes 16384.
        for (float& v : audio.samples) v *= 32768.0f;
    } else {
        // Integer samples, left-aligned in 32 bits by libsndfile: 65536 per 16-bit step.
        std::vector<int> ints(audio.samples.size());
        sf_readf_int(file, ints.data(), info.frames);
        // A 16-bit sample of 100 arrives as 100 × 65536 = 6553600 and is divided back to 100.0.
        for (size_t i = 0; i < ints.size(); ++i) audio.samples[i] = static_cast<float>(ints[i] / 65536.0);
    }
    sf_close(file);
    return audio;
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // Binary mode keeps line endings as they are in the file; a file that cannot be opened gives
    // an empty string.
    text << in.rdbuf();
    return text.str();
}

void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        // With no further newline, find returns npos and min clamps it to the end, so a last line
        // without a newline is kept; "a\n\nb" gives "a", "", "b", and a trailing newline adds no
        // empty last line.
        const size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string TestMachineDir() { return TICKRACK_TEST_MACHINE_DIR; }

bool MachineBuilt(const std::string& folder) {
    // This looks in the built machines folder, not in the test machines folder that TestMachineDir
    // returns.
    return fs::exists(fs::path(TICKRACK_MACHINE_DIR) / (folder + ".so"));
}

}  // namespace tickrack::test
