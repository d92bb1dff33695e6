// Quinbey protection: a mono effect that analyses the levels passing through it, can mute
// after suspect samples, and runs up to five chained attack-sustain-release envelopes,
// the first of which can be keyed by a channel of the auxiliary bus.
#pragma once

#include <cstdint>

#include "analysis_stats.h"
#include "contract/host.h"
#include "contract/machine.h"
#include "protection_descriptor.h"
#include "track_envelope.h"

namespace quinbey {

class ProtectionMachine final : public tickrack::MachineObject<ProtectionMachine> {
public:
    ProtectionMachine();
    // Ends every aux-bus binding; afterwards the bus never calls back into this machine.
    ~ProtectionMachine();

    // [host, once, after masterInfo and hostCallbacks are set] reconnects the saved aux
    // channel and starts statistics, mode and track records.
    void Init(tickrack::DataInput* savedState) override;
    // [host, once per tick, after the value blocks are written] takes the new values.
    void Tick() override;
    // [host, after Tick] one block of mono samples in place, by work mode and current mode.
    bool Process(float* samples, int count, int mode) override;
    // [host, between ticks] the version byte and the aux channel.
    void Save(tickrack::DataOutput* out) override;
    // [host, between ticks] the menu: report, reset, aux channel editor, about.
    void Command(int index) override;
    // [host, between ticks] tracks in use; tracks added are started afresh.
    void SetTrackCount(int count) override;
    // [host, between ticks] display text of a parameter value.
    const char* DescribeValue(int index, int value) override;

private:
    // [auxbus, any thread] the binding was dropped: no aux channel from the next block on.
    static void OnAuxDisconnect(void* context);

    // At most one host block, with the aux signal read once for it.
    void ProcessBlock(float* samples, int count);
    template <int Shaping, bool InputStats, int OutputStats>
    void ProcessSamples(float* samples, int count);

    ValueBlocks values_{};  // TrackValues, then GlobalValues (the Mode byte)
    int32_t trackCount_ = 0;
    TrackEnvelope tracks_[MaxTracks]{};
    int32_t auxChannel_ = -1;  // -1: not connected
    AnalysisStats stats_{};
    uint8_t mode_ = AnalyseProtect;
    float auxSignal_[256] = {};  // the aux channel's samples for the block being processed
};

}  // namespace quinbey
