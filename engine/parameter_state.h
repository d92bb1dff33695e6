// The host's side of a machine's value blocks: the current value of every global and track
// parameter, which of them go out at the next tick, and the packing into GlobalValues and
// TrackValues by the descriptor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "contract/descriptor.h"

namespace tickrack::engine {

class ParameterState {
public:
    // Every parameter starts at its default value, nothing pending.
    explicit ParameterState(const MachineInfo& info);

    // Parameter `index` counts as in the parameter table (globals first); `track` is used
    // for track parameters only. The value goes out at the next tick.
    void Set(int index, int track, int32_t value);
    int32_t Current(int index, int track) const { return current_[Slot(index, track)]; }

    // Every global parameter and every parameter of tracks first..last-1 goes out at the next
    // tick with its current value (the first tick, and tracks that come into use).
    void MarkGlobals();
    void MarkTracks(int first, int last);

    // Writes the next tick's blocks: a pending value, or the parameter's noValue. Tracks from
    // `trackCount` up to maxTrackCount always get noValue. Clears what was pending.
    void WriteBlocks(uint8_t* globalValues, uint8_t* trackValues, int trackCount);

    size_t globalBlockSize() const { return globalSize_; }
    size_t trackRecordSize() const { return trackRecordSize_; }

private:
    size_t Slot(int index, int track) const;

    const MachineInfo& info_;
    size_t globalSize_ = 0;
    size_t trackRecordSize_ = 0;
    std::vector<size_t> offsets_;  // per parameter: offset within its block or track record
    std::vector<int32_t> current_;  // globals, then track parameters track by track
    std::vector<uint8_t> pending_;
};

}  // namespace tickrack::engine
