/*
 * Mixes a node's inputs into one host block. Each present input is scaled and added into a zeroed
 * buffer, and is converted on the way when its channel count differs from the destination's.
 */
#include "block_signal.h"

#include <cstring>

#include "platform/dsplib/dsplib.h"

namespace tickrack::engine {

namespace {

void AddConverted(float* dst, int channels, int frames, const BlockSignal& in, float amplitude) {
    const auto n = static_cast<uint32_t>(frames);
    if (in.channels == channels) {
        DSP_Add(dst, in.samples, n * static_cast<uint32_t>(channels), amplitude);
    } else if (channels == 2) {
        DSP_AddM2S(dst, in.samples, n, amplitude);
    } else {
        // Stereo into mono: each frame is (left + right) times half the amplitude, e.g. 0.4 and
        // 0.2 at amplitude 1 give 0.3.
        const float half = 0.5f * amplitude;
        for (int i = 0; i < frames; ++i) dst[i] += (in.samples[2 * i] + in.samples[2 * i + 1]) * half;
    }
}

}  // namespace

bool AnyPresent(const std::vector<Connection>& inputs) {
    for (const Connection& c : inputs)
        if (c.from->output().present()) return true;
    return false;
}

bool MixInputs(float* dst, int channels, int frames, const std::vector<Connection>& inputs) {
    // Zeroed even when no input is present, so the caller then gets silence and false.
    std::memset(dst, 0, sizeof(float) * static_cast<size_t>(frames) * static_cast<size_t>(channels));
    bool any = false;
    for (const Connection& c : inputs) {
        const BlockSignal in = c.from->output();
        if (!in.present()) continue;
        AddConverted(dst, channels, frames, in, c.amplitude);
        any = true;
    }
    return any;
}

}  // namespace tickrack::engine
