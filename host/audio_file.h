// Audio files through libsndfile, streamed block by block. Samples cross at the host's
// scale: file full scale 1.0 is 32768, both ways.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <sndfile.h>

namespace tickrack::host {

namespace fs = std::filesystem;

constexpr float HostFullScale = 32768.0f;

class AudioReader {
public:
    // Throws HostError naming the file when it is missing or not readable audio, or has
    // other than one or two channels.
    explicit AudioReader(const fs::path& path);
    ~AudioReader();
    AudioReader(const AudioReader&) = delete;
    AudioReader& operator=(const AudioReader&) = delete;

    int channels() const { return info_.channels; }
    int rate() const { return info_.samplerate; }
    int64_t frames() const { return info_.frames; }
    int format() const { return info_.format; }
    const fs::path& path() const { return path_; }
    // How the header of a file cut short gives more than the file holds ("RIFF: 88236 bytes
    // given, 39992 there"); empty when it does not. Such a file is read as far as it goes.
    const std::string& truncation() const { return truncation_; }

    // Reads up to `frames` interleaved frames at host scale; returns how many it read
    // (fewer at the end of the file).
    int Read(float* interleaved, int frames);

private:
    fs::path path_;
    SF_INFO info_{};
    SNDFILE* file_ = nullptr;
    std::string truncation_;
};

// Sample encoding of an output file.
struct AudioFormat {
    std::string container;  // "wav", "aiff", "flac", "w64", "caf", "au"
    int bits = 16;          // 8, 16, 24 or 32 (integer); 32 or 64 with isFloat
    bool isFloat = false;
};

// The container named by a file's extension ("out.flac" -> "flac"); "" when unknown.
std::string ContainerForPath(const fs::path& path);
// The format of an existing file's samples, as an AudioFormat with `container` for the output.
AudioFormat FormatLike(int sndfileFormat, const std::string& container);
std::string Describe(const AudioFormat& format);  // "wav 24-bit", "flac 16-bit", "wav float"

// Writes to a temporary file beside `path`; Commit renames it into place. A writer that is
// destroyed without Commit removes its temporary file, so a failed render leaves nothing.
class AudioWriter {
public:
    // Throws HostError when the format is unknown or cannot hold the encoding, or the file
    // cannot be created.
    AudioWriter(const fs::path& path, const AudioFormat& format, int channels, int rate);
    ~AudioWriter();
    AudioWriter(const AudioWriter&) = delete;
    AudioWriter& operator=(const AudioWriter&) = delete;

    // Writes `frames` (at most 256) interleaved frames at host scale. Integer encodings round
    // to the nearest step and clip at full scale (counted in clippedSamples()).
    void Write(const float* interleaved, int frames);
    void Commit();

    const fs::path& path() const { return path_; }
    int channels() const { return channels_; }
    int64_t framesWritten() const { return framesWritten_; }
    int64_t clippedSamples() const { return clipped_; }

private:
    void Close();
    [[noreturn]] void WriteFailed() const;

    fs::path path_;
    fs::path temporary_;
    AudioFormat format_;
    int channels_;
    SNDFILE* file_ = nullptr;
    std::vector<int32_t> intBuffer_;
    std::vector<float> floatBuffer_;
    int64_t framesWritten_ = 0;
    int64_t clipped_ = 0;
    bool committed_ = false;
};

}  // namespace tickrack::host
