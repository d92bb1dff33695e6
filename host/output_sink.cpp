/*
 * Writes one render output. Each Write pulls the connected node's signal through MixInputs into a
 * buffer sized for the writer's channel count, optionally tracks the peak, and hands the block to
 * the writer. Summary then describes what was written. The single source connection has amplitude
 * 1.0.
 */
#include "output_sink.h"

#include <algorithm>

#include <cmath>
#include <cstdio>

#include "standard_streams.h"

namespace tickrack::host {

OutputSink::OutputSink(const fs::path& path, const AudioFormat& format, int channels, int rate, int64_t frames,
                       SignalNode* from, bool lengthExact)
    : writer_(path, format, channels, rate, frames, Max32BitFileBytes, lengthExact),
      format_(format),
      source_{Connection{from, 1.0f, false}} {}

void OutputSink::Write(int frames) {
    MixInputs(buffer_, writer_.channels(), frames, source_);
    // The peak is the largest absolute sample value over every block written, and is kept only
    // while measurePeak_ is set.
    if (measurePeak_)
        for (int i = 0, n = frames * writer_.channels(); i < n; ++i) peak_ = std::max(peak_, std::fabs(buffer_[i]));
    writer_.Write(buffer_, frames);
}

std::string OutputSink::Summary(int rate) const {
    char line[64];
    // For example, 44100 frames written at 44100 Hz gives "44100 Hz, 1.000 s".
    std::snprintf(line, sizeof line, "%d Hz, %.3f s", rate, static_cast<double>(writer_.framesWritten()) / rate);
    std::string text = "wrote " + StreamLabel(writer_.path(), true) + " (" + Describe(format_) + (writer_.isRf64() ? " as RF64" : "") + ", " +
                       (writer_.channels() == 2 ? "stereo, " : "mono, ") + line + ")";
    if (writer_.clippedSamples() > 0) text += "; " + std::to_string(writer_.clippedSamples()) + " samples clipped";
    return text;
}

}  // namespace tickrack::host
