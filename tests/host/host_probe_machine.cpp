// "Host Probe": a machine for the host's end-to-end tests. It sits on the forwarding
// input-mixing layer (so the host's reports, amplitudes and mixing object are exercised) and
// makes what the host did visible in its output and reports:
//   output = mix + Offset + the Track Offsets of the active tracks + Bias (attribute)
//            + the tick count restored from saved state,
// processed in mode 3 only. "Report" shows its call counts, "Echo" hands Offset 1234 back
// through SetParameterValue, "About" shows a message box. Mark 254 makes every output sample
// NaN from its tick on, as a machine whose state blew up would.
#include <cstdio>
#include <cstring>
#include <limits>

#include "contract/entry.h"
#include "contract/input_mixing.h"
#include "contract/value_block.h"
#include "platform/msgbox/msgbox.h"

namespace probe {

using namespace tickrack;

constexpr int32_t F = ParameterFlagsStandard;
const ParameterInfo kOffset{WordParameter, "Offset", "DC added to the output", 0, 65534, 65535, F, 0};
const ParameterInfo kMark{ByteParameter, "Mark", "A byte after the word", 0, 254, 255, F, 5};
const ParameterInfo kTrackOffset{ByteParameter, "Track Offset", "DC added per active track", 0, 254, 255, F, 0};
const ParameterInfo kTrackWord{WordParameter, "Track Word", "unused word", 0, 1000, 65535, F, 0};
const ParameterInfo* const kParameters[] = {&kOffset, &kMark, &kTrackOffset, &kTrackWord};
const AttributeInfo kBias{"Bias", 0, 1000, 0};
const AttributeInfo* const kAttributes[] = {&kBias};

constexpr int MaxTracks = 4;

const MachineInfoExtended ProbeInfo{{EffectMachine, 15, InputMixingFlag, 1, MaxTracks, 2, 2, kParameters, 1,
                                     kAttributes, "Host Probe", "Probe", "tickrack tests", "Report\nEcho\nAbout"},
                                    nullptr};

#pragma pack(push, 1)
struct Globals {
    PackedWord offset;
    uint8_t mark;
};
struct Track {
    uint8_t offset;
    PackedWord word;
};
#pragma pack(pop)

class ProbeMachine final : public LayerMachine<ProbeMachine, InputExtension41, ForwardingForm> {
public:
    ProbeMachine() {
        globalValues = reinterpret_cast<uint8_t*>(&globals_);
        trackValues = reinterpret_cast<uint8_t*>(tracks_);
        attributeValues = attributes_;
    }

    // [host, per tick] takes the values that arrived.
    void Tick() override {
        ++ticks_;
        if (globals_.offset.get() != kOffset.noValue) offset_ = globals_.offset.get();
        if (globals_.mark != kMark.noValue) mark_ = globals_.mark;
        for (int t = 0; t < trackCount_; ++t)
            if (tracks_[t].offset != kTrackOffset.noValue) trackOffset_[t] = tracks_[t].offset;
    }
    // [host, between ticks]
    void SetTrackCount(int count) override { trackCount_ = count; }
    // [host, menu] 0 Report, 1 Echo, 2 About.
    void Command(int index) override {
        if (index == 0) {
            char text[256];
            std::snprintf(text, sizeof text, "ticks=%u blocks=%u frames=%u modes=%u,%u,%u,%u stereo=%u tracks=%d",
                          ticks_, blocks_, frames_, modes_[0], modes_[1], modes_[2], modes_[3], stereoBlocks_,
                          trackCount_);
            hostCallbacks->ShowText(text);
        } else if (index == 1) {
            hostCallbacks->SetParameterValue(handle_, GlobalGroup, 0, 0, 1234);
        } else if (index == 2) {
            MessageBoxA(nullptr, "Host Probe\nfor tickrack's tests", "About probe", MB_OK | MB_ICONINFORMATION);
        }
    }
    // [host, display] "v=<value>" for every parameter.
    const char* DescribeValue(int index, int value) override {
        static char text[32];
        std::snprintf(text, sizeof text, "v=%d/%d", value, index);
        return text;
    }

    void ChannelModeChanged(bool) override {}
    // [mixer, per block]
    bool LayerProcessMono(float* samples, int count, int mode) override { return Work(samples, count, 1, mode); }
    bool LayerProcessStereo(float* frames, int count, int mode) override {
        ++stereoBlocks_;
        return Work(frames, count, 2, mode);
    }
    // [mixer] saved state after the mixer's byte: the tick count, 4 bytes.
    void LayerInit(DataInput* in) override {
        handle_ = hostCallbacks->GetMachineHandle();
        if (in != nullptr) in->Read(&restored_, 4);
    }
    void LayerSave(DataOutput* out) override { out->Write(&ticks_, 4); }

private:
    bool Work(float* samples, int count, int channels, int mode) {
        ++blocks_;
        frames_ += static_cast<uint32_t>(count);
        ++modes_[mode & 3];
        if (mode != WorkInputOutput) return false;
        float dc = static_cast<float>(offset_) + static_cast<float>(attributes_[0]) + static_cast<float>(restored_);
        for (int t = 0; t < trackCount_; ++t) dc += static_cast<float>(trackOffset_[t]);
        if (mark_ == static_cast<uint32_t>(kMark.maxValue)) dc = std::numeric_limits<float>::quiet_NaN();
        for (int i = 0; i < count * channels; ++i) samples[i] += dc;
        return true;
    }

    Globals globals_{};
    Track tracks_[MaxTracks]{};
    int32_t attributes_[1] = {0};
    void* handle_ = nullptr;
    int trackCount_ = 0;
    uint32_t offset_ = 0;
    uint32_t mark_ = 0;
    uint32_t trackOffset_[MaxTracks] = {};
    uint32_t ticks_ = 0, blocks_ = 0, frames_ = 0, stereoBlocks_ = 0, restored_ = 0;
    uint32_t modes_[4] = {};
};

}  // namespace probe

TR_MACHINE_ENTRY_POINTS(probe::ProbeInfo.info, probe::ProbeMachine)
