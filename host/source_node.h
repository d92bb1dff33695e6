// A source of a song: an audio file streamed block by block, or a test signal.
#pragma once

#include <memory>
#include <string>

#include "audio_file.h"
#include "block_signal.h"
#include "signal_generators.h"
#include "song.h"
#include "timing.h"

namespace tickrack::host {

class SourceNode final : public SignalNode {
public:
    // Opens the file (HostError when it is missing, unreadable or at another sample rate
    // than the song) or prepares the generator.
    SourceNode(const SourceSpec& settings, const Timing& timing, int samplesPerTick, int64_t songFrames);
    // The file's length in frames before the song's length is known; 0 for test signals.
    static int64_t FileFrames(const SourceSpec& settings);
    // The open file's length in frames, as its header gives it; 0 for test signals.
    int64_t fileFrames() const { return file_ ? file_->frames() : 0; }

    const std::string& name() const override { return name_; }
    bool stereo() const override { return channels_ == 2; }
    BlockSignal output() const override { return present_ ? BlockSignal{buffer_, channels_} : BlockSignal{}; }

    // Makes the next block. A file that has ended leaves no signal. A damaged file can end
    // before its header says, inside a block: the frames it did not have are zeros.
    void Produce(int frames);

private:
    std::string name_;
    int channels_ = 1;
    std::unique_ptr<AudioReader> file_;
    std::unique_ptr<SignalGenerator> generator_;
    bool present_ = false;
    float buffer_[2 * MaxBlockFrames] = {};
};

}  // namespace tickrack::host
