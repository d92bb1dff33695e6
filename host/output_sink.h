// An output file of a song: one node's signal, converted to the file's channel count and
// written block by block to a temporary file that becomes the output when the render ends.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "audio_file.h"
#include "engine/block_signal.h"
#include "engine/timing.h"

namespace tickrack::host {

using namespace tickrack::engine;

class OutputSink {
public:
    // `frames`: how many frames the render will write (without `lengthExact`: at most).
    OutputSink(const fs::path& path, const AudioFormat& format, int channels, int rate, int64_t frames, SignalNode* from,
               bool lengthExact = true);

    // The block of the node it takes from; no signal is written as silence.
    void Write(int frames);
    // With `measure`, Write keeps the largest magnitude written since the last TakePeak.
    void MeasurePeak(bool measure) { measurePeak_ = measure; }
    float TakePeak() { const float p = peak_; peak_ = 0.0f; return p; }
    void Finish() { writer_.Finish(); }
    OutputFile& file() { return writer_.file(); }
    // "wrote mix.wav (wav 24-bit, stereo, 44100 Hz, 3.000 s)", then how many samples clipped if any
    std::string Summary(int rate) const;
    const AudioWriter& writer() const { return writer_; }
    const AudioFormat& format() const { return format_; }

private:
    AudioWriter writer_;
    AudioFormat format_;
    std::vector<Connection> source_;
    bool measurePeak_ = false;
    float peak_ = 0.0f;
    float buffer_[2 * MaxBlockFrames] = {};
};

}  // namespace tickrack::host
