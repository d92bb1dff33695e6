/*
 * Checks the song timing against fixed limits and turns it into the tick length in samples, and
 * into the master record that every machine is lent.
 */
#include "timing.h"

#include <string>

#include "host_error.h"

namespace tickrack::engine {

namespace {
constexpr int MaxRate = 768000;
constexpr int MaxBpm = 1000;
constexpr int MaxTicksPerBeat = 256;

void CheckRange(const char* what, int value, int low, int high) {
    if (value < low || value > high)
        throw HostError(std::string(what) + " " + std::to_string(value) + " is outside " + RangeText(low, high));
}
}  // namespace

int32_t SamplesPerTick(const Timing& timing) {
    CheckRange("sample rate", timing.rate, 1, MaxRate);
    CheckRange("bpm", timing.bpm, 1, MaxBpm);
    CheckRange("ticks per beat", timing.ticksPerBeat, 1, MaxTicksPerBeat);
    // The arithmetic is done in 64 bits and truncated. For example, 44100 * 60 / (120 * 4) =
    // 5512.5, giving 5512 samples.
    const int64_t samples = int64_t{timing.rate} * 60 / (int64_t{timing.bpm} * timing.ticksPerBeat);
    // This happens, for example, at rate 1, 1000 bpm and 256 ticks per beat: 60 / 256000 truncates
    // to 0.
    if (samples < 1)
        throw HostError("a tick at " + std::to_string(timing.bpm) + " bpm and " +
                        std::to_string(timing.ticksPerBeat) + " ticks per beat is shorter than one sample");
    return static_cast<int32_t>(samples);
}

MasterInfo MakeMasterInfo(const Timing& timing) {
    return MasterInfo{timing.bpm, timing.ticksPerBeat, timing.rate, SamplesPerTick(timing)};
}

}  // namespace tickrack::engine
