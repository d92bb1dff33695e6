// A source of a song: an audio file streamed block by block, or a test signal.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "audio_file.h"
#include "engine/block_signal.h"
#include "engine/non_finite.h"
#include "signal_generators.h"
#include "song.h"
#include "engine/timing.h"

namespace tickrack::host {

using namespace tickrack::engine;

class SourceNode final : public SignalNode {
public:
    // Opens the file (HostError when it is missing, unreadable or at another sample rate
    // than the song) or prepares the generator.
    // From `silentFrom` on (the tail) it gives silence, as signal that machines hear.
    SourceNode(const SourceSpec& settings, const Timing& timing, int samplesPerTick, int64_t songFrames,
               int64_t silentFrom = INT64_MAX);
    // The file's length in frames before the song's length is known; 0 for test signals.
    static int64_t FileFrames(const SourceSpec& settings);
    // The open file's length in frames, as its header gives it; 0 for test signals.
    int64_t fileFrames() const { return file_ ? file_->frames() : 0; }
    // The file's header gives more than the file holds (AudioReader::truncation); "" if not.
    std::string truncation() const { return file_ ? file_->truncation() : std::string(); }
    // A stream (standard input): its end is found by reading ahead (AudioReader::Peek).
    bool isStream() const { return file_ && file_->isStream(); }
    int Peek(int frames) { return file_->Peek(frames); }
    bool lengthBelievable() const { return !file_ || file_->lengthBelievable(); }

    const std::string& name() const override { return name_; }
    bool stereo() const override { return channels_ == 2; }
    BlockSignal output() const override { return present_ ? BlockSignal{buffer_, channels_} : BlockSignal{}; }

    // Makes the next block. A file that has ended leaves no signal. A damaged file can end
    // before its header says, inside a block: the frames it did not have are zeros. NaN and
    // infinities (also a finite file sample beyond float range at host scale) become 0.
    void Produce(int frames);

    // "audio file 'x.wav'" or "source 'name'", for warnings.
    std::string label() const;
    const NonFiniteGuard& nonFinite() const { return nonFinite_; }
    // The frame at which the file ran out of samples before the end its header gives; -1: it did not.
    int64_t shortReadAt() const { return shortReadAt_; }

private:
    std::string name_;
    int channels_ = 1;
    std::shared_ptr<AudioReader> file_;
    std::unique_ptr<SignalGenerator> generator_;
    bool present_ = false;
    int64_t position_ = 0;  // song frame of the next block
    int64_t shortReadAt_ = -1;
    int64_t silentFrom_;
    NonFiniteGuard nonFinite_;
    float buffer_[2 * MaxBlockFrames] = {};
};

}  // namespace tickrack::host
