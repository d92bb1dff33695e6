/*
 * Builds the whole header as a string in one pass. It writes RIFF, or RF64 followed by a ds64
 * chunk, then fmt, then fact for float samples, then the data chunk's header. Sizes that are
 * unknown or do not fit 32 bits are written as Unknown32.
 */
#include "wav_header.h"

namespace tickrack::host {

namespace {

constexpr uint32_t Unknown32 = 0xFFFFFFFFu;

// Writes little-endian, lowest byte first. For example, 0x0102 in 2 bytes becomes 02 01.
void Put(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

uint32_t Clamp32(int64_t value) { return value < 0 || value > Unknown32 ? Unknown32 : static_cast<uint32_t>(value); }

}  // namespace

std::string WavHeader(const WavLayout& layout) {
    const int blockAlign = layout.channels * (layout.bits / 8);
    const uint32_t fmtSize = layout.isFloat ? 18 : 16;  // a non-PCM format carries cbSize
    const int64_t data = WavDataBytes(layout);
    // RIFF chunks have even length, so an odd data size gets one pad byte. For example, 3 frames
    // of 8-bit mono give data 3 and pad 1.
    const int64_t pad = data > 0 ? data & 1 : 0;
    // The sum covers "WAVE", fmt with its header, fact (12), ds64 (36), the data header and data,
    // and the pad. An unknown length stays at -1 and is clamped to Unknown32.
    const int64_t riff = data < 0 ? -1
                                  : 4 + (8 + fmtSize) + (layout.isFloat ? 12 : 0) + (layout.rf64 ? 8 + 28 : 0) + 8 +
                                        data + pad;
    std::string h;
    h += layout.rf64 ? "RF64" : "RIFF";
    Put(h, layout.rf64 ? Unknown32 : Clamp32(riff), 4);
    h += "WAVE";
    if (layout.rf64) {
        h += "ds64";
        Put(h, 28, 4);
        // In RF64 the real sizes go in the 64-bit ds64 fields. A riff of -1 is cast to all ones.
        Put(h, static_cast<uint64_t>(riff), 8);
        Put(h, static_cast<uint64_t>(data), 8);
        Put(h, static_cast<uint64_t>(layout.frames), 8);
        Put(h, 0, 4);  // no table of other chunk sizes
    }
    h += "fmt ";
    Put(h, fmtSize, 4);
    Put(h, layout.isFloat ? 3 : 1, 2);
    Put(h, static_cast<uint64_t>(layout.channels), 2);
    Put(h, static_cast<uint64_t>(layout.rate), 4);
    // The byte rate is rate times blockAlign. For example, 44100 × 4 = 176400 for 16-bit stereo.
    Put(h, static_cast<uint64_t>(layout.rate) * static_cast<uint64_t>(blockAlign), 4);
    Put(h, static_cast<uint64_t>(blockAlign), 2);
    Put(h, static_cast<uint64_t>(layout.bits), 2);
    if (layout.isFloat) {
        Put(h, 0, 2);  // cbSize
        h += "fact";
        Put(h, 4, 4);
        Put(h, layout.rf64 ? Unknown32 : Clamp32(layout.frames), 4);
    }
    h += "data";
    Put(h, layout.rf64 ? Unknown32 : Clamp32(data), 4);
    return h;
}

}  // namespace tickrack::host
