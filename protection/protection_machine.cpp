#include "protection_machine.h"

#include <algorithm>

#include "about_text.h"
#include "analysis_report.h"
#include "contract/entry.h"
#include "contract/float_mode.h"
#include "platform/auxbus/auxbus.h"
#include "value_laws.h"
#include "value_texts.h"

namespace quinbey {

namespace {

constexpr uint8_t SavedStateVersion = 1;
constexpr int MaxBlock = 256;

bool Present(int index, int32_t field) { return field != Parameter(index).noValue; }

// What a mode does to each sample, as template arguments of ProcessSamples.
enum Shaping { Unshaped, Protected, Chained, AuxKeyed };
enum OutputStats { NoOutputStats, OutputSumOnly, AllOutputStats };

}  // namespace

ProtectionMachine::ProtectionMachine() {
    trackValues = reinterpret_cast<uint8_t*>(values_.tracks);
    globalValues = &values_.mode;
    attributeValues = nullptr;
}

ProtectionMachine::~ProtectionMachine() { AB_Disconnect(this); }

void ProtectionMachine::OnAuxDisconnect(void* context) {
    auto* self = static_cast<ProtectionMachine*>(context);
    self->hostCallbacks->BeginExclusive();
    self->auxChannel_ = -1;
    self->hostCallbacks->EndExclusive();
}

void ProtectionMachine::Init(tickrack::DataInput* savedState) {
    auxChannel_ = -1;
    if (savedState != nullptr) {
        uint8_t version = 0;
        savedState->Read(&version, 1);
        if (version == SavedStateVersion) {
            uint8_t b[4] = {};
            savedState->Read(b, 4);
            auxChannel_ = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                               static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
            if (auxChannel_ != -1) AB_ConnectOutput(auxChannel_, ShortName, &OnAuxDisconnect, this);
        }
    }
    stats_.Start();
    trackCount_ = 0;
    mode_ = static_cast<uint8_t>(Parameter(ModeParameter).defaultValue);
    // Every record gets a new track's values now: protection works on the first record even
    // before the host sets a track count.
    for (TrackEnvelope& t : tracks_) StartTrack(t, *masterInfo);
}

void ProtectionMachine::Save(tickrack::DataOutput* out) {
    const auto channel = static_cast<uint32_t>(auxChannel_);
    const uint8_t bytes[5] = {SavedStateVersion, static_cast<uint8_t>(channel), static_cast<uint8_t>(channel >> 8),
                              static_cast<uint8_t>(channel >> 16), static_cast<uint8_t>(channel >> 24)};
    out->Write(bytes, sizeof bytes);
}

void ProtectionMachine::SetTrackCount(int count) {
    const int n = std::clamp(count, 0, MaxTracks);
    for (int i = trackCount_; i < n; ++i) StartTrack(tracks_[i], *masterInfo);
    trackCount_ = n;
}

void ProtectionMachine::Tick() {
    if (Present(ModeParameter, values_.mode)) {
        // Any Mode value, even the same one, ends a protection stretch in progress.
        if (mode_ == AnalyseProtect || mode_ == Protect) ResetEnvelope(tracks_[0]);
        mode_ = values_.mode;
    }
    const tickrack::MasterInfo& master = *masterInfo;
    for (int i = 0; i < trackCount_; ++i) {
        const TrackValueRecord& v = values_.tracks[i];
        TrackEnvelope& t = tracks_[i];
        if (Present(ThresholdParameter, v.threshold.get())) t.threshold = DecodeThreshold(v.threshold.get());
        if (Present(MaxDeltaParameter, v.maxDelta.get())) t.maxDelta = DecodeThreshold(v.maxDelta.get());
        if (Present(LevelParameter, v.level.get())) t.level = DecodeLevel(v.level.get());
        // Times before units, so a time and a unit arriving together both count.
        for (int stage = 0; stage < StageCount; ++stage) {
            if (!Present(StageTimeParameter(stage), v.time[stage].get())) continue;
            t.time[stage] = v.time[stage].get();
            t.length[stage] = UnitsToSamples(t.unit[stage], t.time[stage], master);
        }
        for (int stage = 0; stage < StageCount; ++stage) {
            if (!Present(StageUnitParameter(stage), v.unit[stage])) continue;
            t.unit[stage] = v.unit[stage];
            t.length[stage] = UnitsToSamples(t.unit[stage], t.time[stage], master);
        }
        RefreshStageLength(t);
    }
}

bool ProtectionMachine::Process(float* samples, int count, int mode) {
    const tickrack::MachineFloatMode floatMode;  // FTZ and DAZ for this call; the caller's MXCSR on return
    count = std::max(count, 0);
    if (mode == tickrack::WorkInput) {
        // No output wanted: the stages keep time without touching the samples.
        for (int i = 0; i < trackCount_; ++i) tracks_[i].counter += static_cast<uint32_t>(count);
        return true;
    }
    if (mode != tickrack::WorkInputOutput) return false;
    int done = 0;
    do {  // a host block is at most MaxBlock samples; longer ones are taken in pieces
        const int n = std::min(count - done, MaxBlock);
        ProcessBlock(samples + done, n);
        done += n;
    } while (done < count);
    return true;
}

void ProtectionMachine::ProcessBlock(float* samples, int count) {
    // The aux channel only changes inside the host's exclusive bracket, never during a block.
    const int32_t channel = auxChannel_;
    const bool keyed = channel != -1 && (mode_ == AnalyseAuxAsr || mode_ == AuxAsr);
    if (keyed) AB_Receive(channel, auxSignal_, count);
    switch (mode_) {
        case Analyse: ProcessSamples<Unshaped, true, NoOutputStats>(samples, count); break;
        case AnalyseProtect: ProcessSamples<Protected, true, AllOutputStats>(samples, count); break;
        case AnalyseAsr: ProcessSamples<Chained, true, AllOutputStats>(samples, count); break;
        case AnalyseAuxAsr:
            if (keyed)
                ProcessSamples<AuxKeyed, true, AllOutputStats>(samples, count);
            else
                ProcessSamples<Chained, true, AllOutputStats>(samples, count);
            break;
        case AuxAsr:
            if (keyed)
                ProcessSamples<AuxKeyed, false, NoOutputStats>(samples, count);
            else
                ProcessSamples<Chained, false, NoOutputStats>(samples, count);
            break;
        case Asr: ProcessSamples<Chained, false, NoOutputStats>(samples, count); break;
        case Protect: ProcessSamples<Protected, false, OutputSumOnly>(samples, count); break;
        default: break;  // not a mode: the block passes untouched
    }
}

template <int Shaping, bool InputStats, int OutputStats>
void ProtectionMachine::ProcessSamples(float* samples, int count) {
    // Work on local copies so the compiler can keep them in registers across the loop.
    AnalysisStats stats = stats_;
    TrackEnvelope tracks[MaxTracks];
    const int chained = Shaping == Unshaped || Shaping == Protected ? 1 : std::max(trackCount_, 1);
    std::copy(tracks_, tracks_ + chained, tracks);
    const int n = trackCount_;

    for (int i = 0; i < count; ++i) {
        const float x = samples[i];
        if (InputStats) stats.AddInput(x);
        float y = x;
        if (Shaping == Protected) {
            y = ProtectSample(tracks[0], x);
        } else if (Shaping == Chained) {
            for (int k = 0; k < n; ++k) y = StepEnvelope(tracks[k], y, y);
        } else if (Shaping == AuxKeyed) {
            y = StepEnvelope(tracks[0], auxSignal_[i], y);  // the first track listens to the aux signal
            for (int k = 1; k < n; ++k) y = StepEnvelope(tracks[k], y, y);
        }
        if (Shaping != Unshaped) samples[i] = y;
        if (OutputStats == AllOutputStats) stats.AddOutput(y);
        if (OutputStats == OutputSumOnly) stats.outputSum += y;
    }

    std::copy(tracks, tracks + chained, tracks_);
    stats_ = stats;
}

void ProtectionMachine::Command(int index) {
    switch (index) {
        case 0:  // "Show analysis"
            hostCallbacks->ShowText(BuildReport(stats_, mode_, masterInfo->samplesPerSecond));
            break;
        case 1:  // "Reset analysis"
            stats_.Reset();
            break;
        case 2:  // "Set AuxChannel": the editor writes the chosen channel into auxChannel_
            AB_ShowEditor(nullptr, &auxChannel_, ShortName, &OnAuxDisconnect, this);
            break;
        case 3:  // "About"
            hostCallbacks->ShowText(AboutText());
            break;
        default: break;
    }
}

const char* ProtectionMachine::DescribeValue(int index, int value) {
    return DescribeProtectionValue(index, value);
}

}  // namespace quinbey

TR_MACHINE_ENTRY_POINTS(quinbey::ProtectionInfo.info, quinbey::ProtectionMachine)
