// NaN and infinity on the audio path. One such sample in a recursive filter's state stays
// there for good, so the host keeps them away from every machine: it replaces them by 0 in
// each source's block and in each machine's output, and counts them for one warning each.
#pragma once

#include <cstdint>
#include <string>

namespace tickrack::engine {

class NonFiniteGuard {
public:
    // Replaces NaN and infinities among `frames` interleaved frames of `channels` channels,
    // which start at song frame `frame`, by 0. Runs on every block: one read-only pass, and a
    // second one only in a block that holds such a sample; nothing is allocated.
    void Clean(float* samples, int frames, int channels, int64_t frame);

    int64_t count() const { return count_; }            // samples replaced so far
    int64_t firstFrame() const { return firstFrame_; }  // the song frame of the first; -1: none

private:
    int64_t count_ = 0;
    int64_t firstFrame_ = -1;
};

// The warnings for samples replaced: in what a source gave (named as "audio file 'x.wav'"), and
// in a machine's output (its label; the tick of the first).
std::string NonFiniteSourceWarning(const std::string& source, int64_t count, int64_t firstFrame);
std::string NonFiniteOutputWarning(const std::string& machine, int64_t count, int64_t firstTick);

}  // namespace tickrack::engine
