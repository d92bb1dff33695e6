// Song timing: sample rate, beats per minute and ticks per beat give the tick length, and a
// tick is processed in blocks of at most 256 frames that cover it exactly.
#pragma once

#include <cstdint>

#include "contract/machine.h"

namespace tickrack::engine {

constexpr int MaxBlockFrames = 256;

struct Timing {
    int rate = 44100;         // samples per second
    int bpm = 120;            // beats per minute
    int ticksPerBeat = 4;
};

// rate * 60 / (bpm * ticksPerBeat), truncated. Throws HostError when the timing is out of
// range or the tick would be shorter than one sample.
int32_t SamplesPerTick(const Timing& timing);

// The record lent to every machine: words 0 and 1 hold bpm and ticks per beat.
MasterInfo MakeMasterInfo(const Timing& timing);

// Calls block(offset, frames) for consecutive blocks of at most `maxFrames` (1 to
// MaxBlockFrames) frames that together cover `frames` exactly: full blocks first, the
// remainder last. A smaller `maxFrames` follows a host that calls with shorter blocks.
template <class Block>
void ForEachBlock(int64_t frames, Block&& block, int maxFrames = MaxBlockFrames) {
    for (int64_t offset = 0; offset < frames; offset += maxFrames) {
        const int64_t left = frames - offset;
        block(offset, static_cast<int>(left < maxFrames ? left : maxFrames));
    }
}

}  // namespace tickrack::engine
