// The header of a WAV (or, past 4 GiB, RF64) file written front to back into a stream, where
// nothing can be sought back to and patched: the sizes are those of the frames the render
// will write, known before it starts.
#pragma once

#include <cstdint>
#include <string>

namespace tickrack::host {

struct WavLayout {
    int channels = 1;
    int rate = 44100;
    int bits = 16;
    bool isFloat = false;
    int64_t frames = -1;  // -1: unknown, the sizes are given as the largest value
    bool rf64 = false;
};

// The bytes before the first sample; the samples follow little-endian (8-bit unsigned).
std::string WavHeader(const WavLayout& layout);

// Bytes of samples in the data chunk.
inline int64_t WavDataBytes(const WavLayout& layout) {
    return layout.frames < 0 ? -1 : layout.frames * layout.channels * (layout.bits / 8);
}

}  // namespace tickrack::host
