// Audio files through libsndfile, streamed block by block. Samples cross at the host's
// scale: file full scale 1.0 is 32768, both ways.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sndfile.h>

#include "engine/block_signal.h"
#include "output_file.h"

namespace tickrack::host {

namespace fs = std::filesystem;

using engine::HostFullScale;

class AudioReader {
public:
    // Throws HostError naming the file when it is missing or not readable audio, or has
    // other than one or two channels. "-" reads standard input as it comes.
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

    // A stream (standard input): its header's length is only an upper bound, since writers
    // into a pipe cannot know it; it ends where the data ends.
    bool isStream() const { return stream_; }
    // Whether frames() is likely the true length. Writers into a pipe that cannot know it put
    // a placeholder there (0x7FFFF000 or 0xFFFFFFFF bytes); a stream's header is believed only
    // below 2^27 samples (about 25 minutes of stereo at 44.1 kHz). Files: always.
    bool lengthBelievable() const { return !stream_ || info_.frames * info_.channels < (int64_t{1} << 27); }
    // For a stream, reads ahead so that up to `frames` (at most MaxBlockFrames) frames wait;
    // returns how many wait, fewer only when the stream ends there.
    int Peek(int frames);

private:
    void OpenStandardInput();
    int ReadFile(float* interleaved, int frames);  // straight from libsndfile, scaled

    fs::path path_;
    SF_INFO info_{};
    SNDFILE* file_ = nullptr;
    std::string truncation_;
    bool stream_ = false;
    std::vector<float> ahead_;  // frames read ahead from a stream, at host scale
    int aheadFrames_ = 0;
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

// Containers whose sizes are 32-bit fields (WAV, AIFF, AU) hold at most this many bytes.
constexpr int64_t Max32BitFileBytes = int64_t{0xFFFFFFFF};

// Writes an output through an OutputFile: a temporary file that Commit renames into place (a
// writer destroyed without Commit leaves nothing), or a device or FIFO written as it goes.
class AudioWriter {
public:
    // `expectedFrames` is how many frames the render will write (-1: unknown). A WAV file
    // that would pass `sizeLimit` bytes is written as RF64; an AIFF or AU file that would pass
    // it, and a container that cannot be written into a stream, are refused here, before any
    // sample. Throws HostError when the format is unknown or cannot hold the encoding, or the
    // destination cannot be written. Without `lengthExact`, `expectedFrames` is only an upper
    // bound: a WAV stream then gives its sizes as unknown.
    AudioWriter(const fs::path& path, const AudioFormat& format, int channels, int rate, int64_t expectedFrames = -1,
                int64_t sizeLimit = Max32BitFileBytes, bool lengthExact = true);
    ~AudioWriter();
    AudioWriter(const AudioWriter&) = delete;
    AudioWriter& operator=(const AudioWriter&) = delete;

    // Writes `frames` (at most 256) interleaved frames at host scale. Integer encodings round
    // to the nearest step and clip at full scale (counted in clippedSamples()).
    void Write(const float* interleaved, int frames);
    // Completes the file (its header, the stream's end); it is not yet in place.
    void Finish();
    // Finish, then move this one file into place.
    void Commit();

    OutputFile& file() { return *file_; }
    const fs::path& path() const { return file_->path(); }
    int channels() const { return channels_; }
    bool isRf64() const { return rf64_; }
    int64_t framesWritten() const { return framesWritten_; }
    int64_t clippedSamples() const { return clipped_; }
    // The frames a streamed WAV header announced; -1 when it gave no size.
    int64_t announcedFrames() const { return announcedFrames_; }

private:
    [[noreturn]] void WriteFailed() const;

    std::unique_ptr<OutputFile> file_;
    AudioFormat format_;
    int channels_;
    bool rf64_ = false;
    int64_t streamPadding_ = 0;  // a streamed WAV's data chunk is padded to an even length
    SNDFILE* sndfile_ = nullptr;
    std::vector<int32_t> intBuffer_;
    std::vector<float> floatBuffer_;
    int64_t framesWritten_ = 0;
    int64_t clipped_ = 0;
    int64_t announcedFrames_ = -1;
};

}  // namespace tickrack::host
