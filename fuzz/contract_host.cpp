/*
 * Implements the fuzz host's callback slots. Each check ends in Violation, which prints the reason
 * and aborts, so libFuzzer keeps the input. Serve resets the per-machine state. InitStarts and
 * InitEnds gate the Init-only slots, and exclusiveDepth_ counts open exclusive brackets across the
 * session. SetParameterValue queues values that TakeHandedBack hands to the next tick.
 */
#include "contract_host.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "contract/input_mixer.h"
#include "descriptor_check.h"

namespace tickrack::fuzz {

// The caller's printf-style arguments are formatted after a fixed prefix, and then the program
// aborts.
void Violation(const char* format, ...) {
    std::fputs("contract violation: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    std::abort();
}

// exclusiveDepth_ is not reset here, so a bracket left open by a destroyed machine still fails the
// next CheckBracketsClosed.
void ContractHost::Serve(void* machine) {
    machine_ = machine;
    extension_ = nullptr;
    stereo_ = false;
    handedBack_.clear();
}

void ContractHost::CheckBracketsClosed() const {
    if (exclusiveDepth_ != 0) Violation("%d exclusive bracket(s) left open", exclusiveDepth_);
}

// The swap leaves handedBack_ empty, so each handed-back value is applied at one tick only.
std::vector<ContractHost::HandedBack> ContractHost::TakeHandedBack() {
    std::vector<HandedBack> values;
    values.swap(handedBack_);
    return values;
}

void ContractHost::OutsideContract(int slot) { Violation("the machine called host slot %d, which no machine calls", slot); }

void ContractHost::InitOnly(const char* slot) const {
    if (!inInit_) Violation("%s called outside Init", slot);
}

void ContractHost::LayerOnly(const char* slot) const {
    if ((info_.flags & InputMixingFlag) == 0) Violation("%s called by a machine without the input-mixing flag", slot);
}

void ContractHost::OwnHandle(const char* slot, void* handle) const {
    // GetMachineHandle returns this, so every valid handle is the host itself.
    if (handle != this) Violation("%s with handle %p, not the one GetMachineHandle gave", slot, handle);
}

void ContractHost::ShowText(const char* text) {
    if (text == nullptr) Violation("ShowText with a null text");
    (void)std::strlen(text);  // the whole text is readable (the sanitizer checks)
}

// Brackets may nest. The only violations are an EndExclusive at depth 0 and a depth other than 0
// at a check.
void ContractHost::BeginExclusive() { ++exclusiveDepth_; }

void ContractHost::EndExclusive() {
    if (exclusiveDepth_ == 0) Violation("EndExclusive without BeginExclusive");
    --exclusiveDepth_;
}

int ContractHost::QueryValue(int which) {
    InitOnly("QueryValue");
    if (which != 0) Violation("QueryValue(%d), not 0", which);
    return 0;
}

MixingHelper* ContractHost::GetMixingHelper(int a, int b) {
    InitOnly("GetMixingHelper");
    LayerOnly("GetMixingHelper");
    if (a != -1 || b != -1) Violation("GetMixingHelper(%d, %d), not (-1, -1)", a, b);
    // Each call returns a fresh InputMixer, or null if the nothrow allocation fails.
    return new (std::nothrow) InputMixer();
}

void ContractHost::RegisterExtension(InputExtension* ext) {
    InitOnly("RegisterExtension");
    LayerOnly("RegisterExtension");
    // The extension is expected at pointer-sized word 7 of the machine object, which is byte
    // offset 56 with 8-byte pointers.
    void* embedded = static_cast<void**>(machine_) + 7;
    if (static_cast<void*>(ext) != embedded) Violation("RegisterExtension(%p), not the embedded extension %p", static_cast<void*>(ext), embedded);
    extension_ = ext;
}

void ContractHost::SetParameterValue(void* handle, int group, int track, int parameter, int value) {
    OwnHandle("SetParameterValue", handle);
    int index = 0;
    // Indices put the globals first and then the track parameters. With 4 globals, track parameter
    // 1 becomes index 5, and a global's track is stored as 0.
    if (group == GlobalGroup) {
        if (parameter < 0 || parameter >= info_.globalParameterCount) Violation("SetParameterValue of global %d", parameter);
        index = parameter;
        track = 0;
    } else if (group == TrackGroup) {
        if (parameter < 0 || parameter >= info_.trackParameterCount) Violation("SetParameterValue of track parameter %d", parameter);
        if (track < 0 || track >= info_.maxTrackCount) Violation("SetParameterValue of track %d", track);
        index = info_.globalParameterCount + parameter;
    } else {
        Violation("SetParameterValue of group %d", group);
    }
    // The value is checked against what the parameter's field can hold, not against its
    // minValue..maxValue.
    if (value < 0 || value > engine::FieldMaximum(*info_.parameterTable[index]))
        Violation("SetParameterValue(%d) does not fit parameter %d's field", value, index);
    handedBack_.push_back({index, track, value});
}

void ContractHost::SetChannelMode(void* handle, int mode) {
    OwnHandle("SetChannelMode", handle);
    LayerOnly("SetChannelMode");
    // Any other mode aborts. stereo_ decides whether the session's next block is interleaved
    // stereo.
    if (mode != MonoChannels && mode != StereoChannels) Violation("SetChannelMode(%d)", mode);
    stereo_ = mode == StereoChannels;
}

}  // namespace tickrack::fuzz
