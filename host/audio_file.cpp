/*
 * Reads and writes audio files through libsndfile, converting between the file's samples and the
 * host's sample scale. AudioReader opens a named file or standard input, takes only mono or
 * stereo, and for standard input keeps a look-ahead buffer that Peek fills and Read drains before
 * it reads on. AudioWriter finds the container and sample subtype from an AudioFormat, switches a
 * WAV to RF64 when its sizes may pass the limit, and writes a WAV header itself when the output
 * cannot seek. Write converts and clips each block, Finish closes and reports any error, and
 * Commit calls Finish before handing the file to CommitTogether.
 */
#include "audio_file.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include <unistd.h>

#include "engine/host_error.h"
#include "engine/timing.h"
#include "standard_streams.h"
#include "wav_header.h"

namespace tickrack::host {

using namespace tickrack::engine;

namespace {

struct Container {
    const char* name;
    const char* extensions[2];
    int format;
};

// A container has one or two extensions, with nullptr where there is no second; FindContainer
// matches the name exactly and ContainerForPath matches the extension.
constexpr Container Containers[] = {
    {"wav", {".wav", ".wave"}, SF_FORMAT_WAV}, {"aiff", {".aiff", ".aif"}, SF_FORMAT_AIFF},
    {"flac", {".flac", nullptr}, SF_FORMAT_FLAC}, {"w64", {".w64", nullptr}, SF_FORMAT_W64},
    {"caf", {".caf", nullptr}, SF_FORMAT_CAF},    {"au", {".au", ".snd"}, SF_FORMAT_AU},
};

const Container* FindContainer(const std::string& name) {
    for (const Container& c : Containers)
        if (name == c.name) return &c;
    return nullptr;
}

int Subtype(const AudioFormat& format, int container) {
    // Any float depth other than 64 bits becomes single-precision float.
    if (format.isFloat) return format.bits == 64 ? SF_FORMAT_DOUBLE : SF_FORMAT_FLOAT;
    switch (format.bits) {
        // 8-bit WAV samples are unsigned and other containers' are signed; any depth not listed
        // returns 0, which the writer's constructor refuses as a depth the container cannot hold.
        case 8: return container == SF_FORMAT_WAV ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_S8;
        case 16: return SF_FORMAT_PCM_16;
        case 24: return SF_FORMAT_PCM_24;
        case 32: return SF_FORMAT_PCM_32;
        default: return 0;
    }
}

// libsndfile reads a file whose header gives more bytes than the file holds as far as it goes,
// and notes each such size in its log as "<chunk> : <given> (should be <there>)".
std::string Truncation(SNDFILE* file) {
    char log[4096] = {};
    // The last byte of the buffer is kept out of the size passed, so the log stays null-terminated
    // even when it fills the buffer.
    sf_command(file, SFC_GET_LOG_INFO, log, sizeof log - 1);
    constexpr long long UnknownLength = 0xFFFFFFFFLL;  // streamed files leave their sizes open
    const std::string text = log;
    for (size_t start = 0; start < text.size();) {
        // On the last line find returns npos, and min clamps it to the end so both the substring
        // and the next start stay in range.
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const size_t should = line.find(" (should be ");
        // Searching backwards from " (should be " finds the separator nearest to it; a line
        // without either part is skipped.
        const size_t colon = line.rfind(" : ", should);
        if (should == std::string::npos || colon == std::string::npos) continue;
        long long given = 0, there = 0;
        // Parsing begins at the separator, so a line "  data : 1000 (should be 600)" gives 1000
        // and 600.
        if (std::sscanf(line.c_str() + colon, " : %lld (should be %lld)", &given, &there) != 2) continue;
        // One byte short is the pad byte after an odd-sized chunk, which many writers leave out.
        if (given - there <= 1 || given == UnknownLength) continue;
        // For the line above this returns "data: 1000 bytes given, 600 there"; only the first line
        // that qualifies is reported, and an empty result means none did.
        const size_t name = line.find_first_not_of(' ');
        return line.substr(name, colon - name) + ": " + std::to_string(given) + " bytes given, " +
               std::to_string(there) + " there";
    }
    return {};
}

}  // namespace

AudioReader::AudioReader(const fs::path& path) : path_(path) {
    if (IsStandardStream(path)) {
        OpenStandardInput();
        return;
    }
    std::error_code ec;
    // Checking first gives a missing file its own message; the error_code form does not throw, and
    // a failed check reads as a missing file.
    if (!fs::exists(path, ec)) throw HostError("audio file " + Quoted(path.string()) + " does not exist");
    file_ = sf_open(path.c_str(), SFM_READ, &info_);
    if (file_ == nullptr)
        throw HostError("cannot read audio file " + Quoted(path.string()) + ": " + sf_strerror(nullptr));
    // The handle is closed here because a constructor that throws never runs its destructor.
    if (info_.channels < 1 || info_.channels > 2) {
        const int channels = info_.channels;
        sf_close(file_);
        file_ = nullptr;
        throw HostError("audio file " + Quoted(path.string()) + " has " + std::to_string(channels) +
                        " channels; tickrack reads mono and stereo files");
    }
    // The log is read once, right after opening, and the result is kept for later use.
    truncation_ = Truncation(file_);
}

void AudioReader::OpenStandardInput() {
    stream_ = true;
    // SF_FALSE leaves standard input open when the handle is closed.
    file_ = sf_open_fd(STDIN_FILENO, SFM_READ, &info_, SF_FALSE);
    if (file_ == nullptr)
        throw HostError(std::string("cannot read audio from standard input: ") + sf_strerror(nullptr) +
                        " (wav, aiff, au and others with a header; flac cannot be read from a pipe)");
    if (info_.channels < 1 || info_.channels > 2) {
        sf_close(file_);
        file_ = nullptr;
        throw HostError("standard input has " + std::to_string(info_.channels) +
                        " channels; tickrack reads mono and stereo audio");
    }
    // The look-ahead buffer holds MaxBlockFrames frames, so Peek must not be asked for more than
    // that.
    ahead_.resize(static_cast<size_t>(MaxBlockFrames) * static_cast<size_t>(info_.channels));
}

int AudioReader::Peek(int frames) {
    // Only the shortfall is read, appended after the frames already held; the result falls short
    // of `frames` only at the end of the input.
    if (aheadFrames_ < frames) aheadFrames_ += ReadFile(ahead_.data() + aheadFrames_ * info_.channels, frames - aheadFrames_);
    return aheadFrames_;
}

AudioReader::~AudioReader() {
    if (file_ != nullptr) sf_close(file_);
}

int AudioReader::Read(float* interleaved, int frames) {
    // With nothing buffered, the frames go straight from the file into the caller's array.
    if (aheadFrames_ == 0) return ReadFile(interleaved, frames);
    const int taken = std::min(frames, aheadFrames_);
    const int channels = info_.channels;
    std::copy_n(ahead_.data(), taken * channels, interleaved);
    // The frames not taken move to the front, so the buffer always starts at the oldest unread
    // frame: with 100 held and 30 read, 70 move down and aheadFrames_ becomes 70.
    std::copy(ahead_.data() + taken * channels, ahead_.data() + aheadFrames_ * channels, ahead_.data());
    aheadFrames_ -= taken;
    // The file is read only for frames beyond those the buffer held.
    return taken + (frames > taken ? ReadFile(interleaved + taken * channels, frames - taken) : 0);
}

int AudioReader::ReadFile(float* interleaved, int frames) {
    const sf_count_t got = sf_readf_float(file_, interleaved, frames);
    const int64_t samples = got * info_.channels;
    // libsndfile gives floats in the -1..1 range, and multiplying by HostFullScale brings them to
    // host scale.
    for (int64_t i = 0; i < samples; ++i) interleaved[i] *= HostFullScale;
    return static_cast<int>(got);
}

std::string ContainerForPath(const fs::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The lowercased extension is compared, so ".WAV" and ".Wav" both give "wav"; an unknown
    // extension gives an empty name.
    for (const Container& c : Containers)
        for (const char* e : c.extensions)
            if (e != nullptr && extension == e) return c.name;
    return {};
}

AudioFormat FormatLike(int sndfileFormat, const std::string& container) {
    AudioFormat format{container, 16, false};
    switch (sndfileFormat & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8: format.bits = 8; break;
        case SF_FORMAT_PCM_24: format.bits = 24; break;
        case SF_FORMAT_PCM_32: format.bits = 32; break;
        // Float formats replace the whole value, since their depth comes with the encoding.
        case SF_FORMAT_FLOAT: format = {container, 32, true}; break;
        case SF_FORMAT_DOUBLE: format = {container, 64, true}; break;
        default: break;  // 16-bit, and encodings without a bit depth of their own
    }
    return format;
}

std::string Describe(const AudioFormat& format) {
    // {"flac", 24, false} reads "flac 24-bit" and {"wav", 64, true} reads "wav double".
    if (format.isFloat) return format.container + (format.bits == 64 ? " double" : " float");
    return format.container + " " + std::to_string(format.bits) + "-bit";
}

namespace {

int BytesPerSample(const AudioFormat& format) { return format.bits / 8; }

// Whether the container keeps its sizes in 32-bit fields (and so ends at Max32BitFileBytes).
bool Has32BitSizes(int container) {
    return container == SF_FORMAT_WAV || container == SF_FORMAT_AIFF || container == SF_FORMAT_AU;
}

// Containers libsndfile writes front to back, without seeking back to a header.
bool StreamsNatively(int container) { return container == SF_FORMAT_AU || container == SF_FORMAT_FLAC; }

}  // namespace

AudioWriter::AudioWriter(const fs::path& path, const AudioFormat& format, int channels, int rate,
                         int64_t expectedFrames, int64_t sizeLimit, bool lengthExact)
    : format_(format), channels_(channels) {
    const Container* container = FindContainer(format.container);
    if (container == nullptr)
        throw HostError("unknown audio format " + Quoted(format.container) + " for " + Quoted(path.string()) +
                        " (wav, aiff, flac, w64, caf or au)");
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    // The container type and the sample subtype share one field, joined by or-ing.
    info.format = container->format | Subtype(format, container->format);
    if ((info.format & SF_FORMAT_SUBMASK) == 0 || !sf_format_check(&info))
        throw HostError(Quoted(path.string()) + ": " + format.container + " cannot hold " +
                        (format.isFloat ? std::to_string(format.bits) + "-bit float" : std::to_string(format.bits) + "-bit") +
                        " samples");
    // Room for the header as well as the samples; FLAC counts frames in 36 bits.
    const int64_t bytes = expectedFrames < 0 ? -1 : expectedFrames * channels * BytesPerSample(format) + 4096;
    // With an open length `bytes` is only a bound: such a WAV file goes RF64 only if it really
    // passes the limit (below), and a stream gives its sizes as unknown.
    const bool mayPassLimit = bytes > sizeLimit && Has32BitSizes(container->format);
    // An exact length past the limit in a container with 32-bit sizes leaves one option, a WAV
    // written as RF64 from the start; the other containers are refused.
    if (mayPassLimit && lengthExact) {
        if (container->format != SF_FORMAT_WAV)
            throw HostError("cannot write " + Quoted(path.string()) + ": " + format.container +
                            " files end at 4 GiB and this one would be " + std::to_string(bytes >> 20) +
                            " MiB; use wav (written as RF64 past 4 GiB), w64, caf or flac");
        rf64_ = true;
        info.format = SF_FORMAT_RF64 | (info.format & SF_FORMAT_SUBMASK);
    }
    // 2^36 is 68,719,476,736 frames.
    if (container->format == SF_FORMAT_FLAC && expectedFrames >= (int64_t{1} << 36))
        throw HostError("cannot write " + Quoted(path.string()) + ": flac holds at most 2^36 frames");

    file_ = std::make_unique<OutputFile>(path);
    // A pipe or device cannot be seeked in, so AU and FLAC are written as usual, WAV gets the
    // hand-written header below, and every other container is refused.
    if (!file_->isSeekable() && !StreamsNatively(container->format)) {
        if (container->format != SF_FORMAT_WAV)
            throw HostError("cannot write " + Quoted(path.string()) + ": it is a device or FIFO, and " +
                            format.container + " needs a file it can seek in (wav, au or flac can be streamed)");
        // A streamed WAV: its header with the sizes known in advance, then raw little-endian samples.
        announcedFrames_ = lengthExact ? expectedFrames : -1;
        WavLayout layout{channels, rate, format.bits, format.isFloat, announcedFrames_, rf64_};
        // The header goes out before libsndfile takes the descriptor, so libsndfile's raw samples
        // follow it directly; with length -1 the header leaves the sizes unknown.
        file_->WriteAll(WavHeader(layout));
        const int64_t data = WavDataBytes(layout);
        // An odd data size needs one pad byte after the samples, which Finish writes; 3 frames of
        // 8-bit mono are 3 bytes and get one, while a non-positive size gets none.
        streamPadding_ = data > 0 ? data & 1 : 0;
        // Raw little-endian output with the same subtype writes bare samples that fit the header
        // already written.
        info.format = SF_FORMAT_RAW | SF_ENDIAN_LITTLE | (info.format & SF_FORMAT_SUBMASK);
    }
    // With an open length the file starts out as RF64 and auto-downgrade writes a plain WAV unless
    // the data really passes the limit, which needs a seekable file so the header can be rewritten
    // at close.
    const bool rf64IfNeeded = mayPassLimit && !lengthExact && container->format == SF_FORMAT_WAV && file_->isSeekable();
    if (rf64IfNeeded) info.format = SF_FORMAT_RF64 | (info.format & SF_FORMAT_SUBMASK);
    sndfile_ = sf_open_fd(file_->fd(), SFM_WRITE, &info, SF_FALSE);
    if (sndfile_ == nullptr) throw HostError("cannot write " + Quoted(path.string()) + ": " + sf_strerror(nullptr));
    if (rf64IfNeeded) sf_command(sndfile_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    // Both buffers hold MaxBlockFrames frames, so Write must not be passed more frames than that;
    // only the one matching the format is allocated.
    const size_t samples = static_cast<size_t>(MaxBlockFrames) * static_cast<size_t>(channels);
    if (format.isFloat)
        floatBuffer_.resize(samples);
    else
        intBuffer_.resize(samples);
}

AudioWriter::~AudioWriter() {
    if (sndfile_ != nullptr) sf_close(sndfile_);
}

void AudioWriter::Write(const float* interleaved, int frames) {
    const int samples = frames * channels_;
    if (format_.isFloat) {
        for (int i = 0; i < samples; ++i) floatBuffer_[i] = interleaved[i] / HostFullScale;
        if (sf_writef_float(sndfile_, floatBuffer_.data(), frames) != frames) WriteFailed();
    } else {
        // Host scale is the 16-bit scale: round at the file's bit depth, clip to its range, and
        // hand libsndfile the value left-aligned in 32 bits, which it narrows by shifting.
        const double scale = std::ldexp(1.0, format_.bits - 16);
        const int64_t high = (int64_t{1} << (format_.bits - 1)) - 1;
        const int64_t low = -(int64_t{1} << (format_.bits - 1));
        const int64_t align = int64_t{1} << (32 - format_.bits);
        for (int i = 0; i < samples; ++i) {
            const double v = static_cast<double>(interleaved[i]) * scale;
            // NaN is written as 0, values past the range take its limit, and the others round to
            // the nearest integer.
            int64_t q = std::isnan(v) ? 0 : (v >= static_cast<double>(high) ? high : v <= static_cast<double>(low) ? low : std::llrint(v));
            // A value counts as clipped only when it is more than half a step past the range: at
            // 16 bits 32767.4 is not counted but 32768 is, and NaN never is.
            if (v > static_cast<double>(high) + 0.5 || v < static_cast<double>(low) - 0.5) ++clipped_;
            // align is 2^(32-bits), so a 16-bit sample of 1000 goes out as 1000 * 65536 and a
            // 32-bit sample is unchanged.
            intBuffer_[i] = static_cast<int32_t>(q * align);
        }
        if (sf_writef_int(sndfile_, intBuffer_.data(), frames) != frames) WriteFailed();
    }
    framesWritten_ += frames;
}

void AudioWriter::WriteFailed() const {
    throw HostError("writing " + Quoted(path().string()) + " failed: " + sf_strerror(sndfile_));
}

void AudioWriter::Finish() {
    // A second call does nothing, which lets Commit run after an explicit Finish.
    if (sndfile_ == nullptr) return;
    // The sticky error is read before closing because the handle is gone afterwards; setting the
    // pointer to null before any throw keeps the destructor from closing it a second time.
    const int error = sf_error(sndfile_);
    const int closed = sf_close(sndfile_);
    sndfile_ = nullptr;
    if (error != 0) throw HostError("writing " + Quoted(path().string()) + " failed: " + sf_error_number(error));
    if (closed != 0) throw HostError("writing " + Quoted(path().string()) + " failed: " + sf_error_number(closed));
    // The pad byte goes out after sf_close has flushed all of libsndfile's data, so it lands after
    // the last sample.
    if (streamPadding_ > 0) file_->WriteAll(std::string(static_cast<size_t>(streamPadding_), '\0'));
    file_->Close();
}

void AudioWriter::Commit() {
    Finish();
    // Finish comes first, so the file is complete and closed before it is committed.
    CommitTogether({file_.get()});
}

}  // namespace tickrack::host
