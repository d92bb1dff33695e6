// Audio files into the host's AudioReader, read block by block as a song's source reads
// them. The reader takes a path, so each input is written to one file on a memory file
// system (/dev/shm when there is one) and opened from there, as tickrack opens a user's file.
// A file is read or refused with a HostError; anything else, a read that claims more frames
// than asked, a crash or a sanitizer finding is a finding.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio_file.h"
#include "engine/host_error.h"
#include "engine/timing.h"

namespace {

namespace fs = std::filesystem;
using namespace tickrack::host;
using namespace tickrack::engine;

// Enough for any real header; a damaged one may claim any length.
constexpr int MaxBlocks = 4096;

// The one file each input is written to, removed when the fuzzer ends.
struct InputFile {
    InputFile() {
        const fs::path folder = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        path = folder / ("tickrack-fuzz-audio-" + std::to_string(getpid()));
    }
    ~InputFile() {
        std::error_code ec;
        fs::remove(path, ec);
    }
    fs::path path;
};

[[noreturn]] void Finding(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const InputFile file;
    const fs::path& path = file.path;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        AudioReader reader(path);
        if (reader.channels() < 1 || reader.channels() > 2) Finding("a reader with other than one or two channels");
        (void)Describe(FormatLike(reader.format(), "wav"));  // what tickrack run writes by default
        // Exactly one block: the sanitizer sees any write beyond it.
        std::vector<float> block(static_cast<size_t>(MaxBlockFrames * reader.channels()));
        for (int n = 0; n < MaxBlocks; ++n) {
            const int got = reader.Read(block.data(), MaxBlockFrames);
            if (got < 0 || got > MaxBlockFrames) Finding("Read gave a frame count outside 0..256");
            if (got == 0) break;
        }
    } catch (const HostError&) {
    } catch (const std::exception& e) {
        std::fprintf(stderr, "AudioReader threw something other than a HostError: %s\n", e.what());
        std::abort();
    }
    return 0;
}
