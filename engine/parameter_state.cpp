/*
 * Keeps a host-side copy of every parameter value, with a pending flag per slot, and packs them
 * into the byte blocks a machine reads at each tick. The constructor works out each parameter's
 * byte offset and fills every slot with its default. Set, MarkGlobals and MarkTracks raise pending
 * flags. WriteBlocks then writes either the pending value or noValue and clears every flag, so a
 * value goes out once per Set or mark. Slot maps (index, track) onto current_ and pending_, which
 * share one layout.
 */
#include "parameter_state.h"

#include "contract/value_block.h"

namespace tickrack::engine {

ParameterState::ParameterState(const MachineInfo& info) : info_(info) {
    globalSize_ = GlobalBlockSize(info);
    trackRecordSize_ = TrackRecordSize(info);
    const int globals = info.globalParameterCount;
    const int parameters = globals + info.trackParameterCount;
    for (int i = 0; i < parameters; ++i) {
        // Offsets restart in each block. A global counts the packed sizes of the globals before
        // it; a track parameter counts only the track parameters before it in its record. With 2
        // globals, parameter 3 takes PackedSize(table, 2, 1), the size of parameter 2 alone.
        const int first = i < globals ? 0 : globals;
        offsets_.push_back(PackedSize(info.parameterTable, first, i - first));
    }
    // There is a slot for every one of maxTrackCount tracks, so a later change of track count
    // never resizes the vectors.
    const size_t slots = static_cast<size_t>(globals) +
                         static_cast<size_t>(info.trackParameterCount) * static_cast<size_t>(info.maxTrackCount);
    current_.resize(slots);
    pending_.assign(slots, 0);
    for (int i = 0; i < parameters; ++i)
        for (int t = 0; t < (i < globals ? 1 : info.maxTrackCount); ++t)
            current_[Slot(i, t)] = info.parameterTable[i]->defaultValue;
}

size_t ParameterState::Slot(int index, int track) const {
    const int globals = info_.globalParameterCount;
    // Globals ignore `track`. With 2 globals and 3 track parameters, index 3 on track 1 maps to 2
    // + 1*3 + 1 = 6.
    if (index < globals) return static_cast<size_t>(index);
    return static_cast<size_t>(globals) +
           static_cast<size_t>(track) * static_cast<size_t>(info_.trackParameterCount) +
           static_cast<size_t>(index - globals);
}

void ParameterState::Set(int index, int track, int32_t value) {
    const size_t slot = Slot(index, track);
    current_[slot] = value;
    pending_[slot] = 1;
}

void ParameterState::MarkGlobals() {
    for (int i = 0; i < info_.globalParameterCount; ++i) pending_[Slot(i, 0)] = 1;
}

void ParameterState::MarkTracks(int first, int last) {
    const int globals = info_.globalParameterCount;
    for (int t = first; t < last; ++t)
        for (int i = globals; i < globals + info_.trackParameterCount; ++i) pending_[Slot(i, t)] = 1;
}

void ParameterState::WriteBlocks(uint8_t* globalValues, uint8_t* trackValues, int trackCount) {
    const int globals = info_.globalParameterCount;
    for (int i = 0; i < globals; ++i) {
        const ParameterInfo& p = *info_.parameterTable[i];
        const size_t slot = Slot(i, 0);
        WriteField(globalValues + offsets_[i], p, pending_[slot] ? current_[slot] : p.noValue);
        pending_[slot] = 0;
    }
    if (info_.trackParameterCount == 0) return;
    for (int t = 0; t < info_.maxTrackCount; ++t) {
        // Track records lie back to back, each trackRecordSize_ bytes long.
        uint8_t* record = trackValues + static_cast<size_t>(t) * trackRecordSize_;
        for (int i = globals; i < globals + info_.trackParameterCount; ++i) {
            const ParameterInfo& p = *info_.parameterTable[i];
            const size_t slot = Slot(i, t);
            // A track at or past trackCount gets noValue even when pending, and its flag is
            // cleared anyway, so its value is not held back for a later tick.
            const bool goesOut = t < trackCount && pending_[slot];
            WriteField(record + offsets_[i], p, goesOut ? current_[slot] : p.noValue);
            pending_[slot] = 0;
        }
    }
}

}  // namespace tickrack::engine
