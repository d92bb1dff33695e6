/*
 * One source of a song, feeding machines block by block from either a signal generator or an
 * AudioReader, which is a shared stream or a file opened by path. Produce fills a fixed buffer
 * each block and gives zeros from silentFrom_ on. It records the first short read of a damaged
 * file and scrubs NaN and infinities through nonFinite_ at song frame positions. output exposes
 * the buffer only while present_ is set.
 */
#include "source_node.h"

#include <algorithm>

#include "engine/host_error.h"

namespace tickrack::host {

using namespace tickrack::engine;

SourceNode::SourceNode(const SourceSpec& settings, const Timing& timing, int samplesPerTick, int64_t songFrames,
                       int64_t silentFrom)
    : name_(settings.name), silentFrom_(silentFrom) {
    if (settings.signal) {
        channels_ = settings.signal->channels;
        generator_ = MakeSignalGenerator(*settings.signal, timing.rate, samplesPerTick, timing.ticksPerBeat, songFrames);
        return;
    }
    // A stream already opened in the spec is shared rather than opened again.
    file_ = settings.stream ? settings.stream : std::make_shared<AudioReader>(settings.file);
    // Nothing is resampled, so a file at another rate is refused.
    if (file_->rate() != timing.rate)
        throw HostError("audio file " + Quoted(settings.file.string()) + " runs at " + std::to_string(file_->rate()) +
                        " Hz but the song at " + std::to_string(timing.rate) + " Hz");
    channels_ = file_->channels();
}

int64_t SourceNode::FileFrames(const SourceSpec& settings) {
    if (settings.signal) return 0;
    if (settings.stream) return settings.stream->frames();
    // The reader here is a temporary, opened only to read the header's length.
    return AudioReader(settings.file).frames();
}

void SourceNode::Produce(int frames) {
    // The tail is checked first, so neither the generator nor the file is read from silentFrom_
    // on.
    if (position_ >= silentFrom_) {
        // The tail: silence that machines hear as input, so that they ring out.
        std::fill(buffer_, buffer_ + frames * channels_, 0.0f);
        present_ = true;
    } else if (generator_) {
        generator_->Generate(buffer_, frames);
        present_ = true;
    } else {
        // Blocks are cut at the file's end, so only a damaged file reads short inside a block.
        const int got = file_->Read(buffer_, frames);
        // Frames not read are zeroed. For example, with 256 stereo frames and got = 100, samples
        // 200 to 511 become 0.
        std::fill(buffer_ + got * channels_, buffer_ + frames * channels_, 0.0f);
        // A read of zero frames leaves no signal for this block.
        present_ = got > 0;
        // Only the first short read is recorded, and only when it falls before the header's
        // length. Streams are excluded.
        if (got < frames && shortReadAt_ < 0 && position_ + got < file_->frames() && !file_->isStream())
            shortReadAt_ = position_ + got;
    }
    // Passing position_ lets the guard report the first bad sample as a song frame.
    if (present_) nonFinite_.Clean(buffer_, frames, channels_, position_);
    position_ += frames;
}

std::string SourceNode::label() const {
    if (isStream()) return "standard input";
    return file_ ? "audio file " + Quoted(file_->path().string()) : "source " + Quoted(name_);
}

}  // namespace tickrack::host
