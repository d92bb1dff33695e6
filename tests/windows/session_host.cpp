/*
 * Each override writes one transcript entry and then defers to LayerHost, so the log follows call
 * order while the behaviour stays LayerHost's. The constructor subscribes OnBroadcast on every
 * castlib channel and installs ChooseAuxChannel, both with the transcript as context. The
 * destructor removes the chooser first and then each listener.
 */
#include "session_host.h"

#include <string>

#include "message_boxes.h"
#include "platform/auxbus/auxbus.h"
#include "platform/castlib/castlib.h"

namespace tickrack::test {

namespace {

// Logs the broadcast record's raw bytes, sizeof *params of them, so params must point at a whole
// record.
void OnBroadcast(void* context, int channel, const c_Broadcast_Params* params) {
    static_cast<Transcript*>(context)->Add("castlib channel " + std::to_string(channel), params,
                                           sizeof *params);
}

// Logs the machine name, with null recorded as null, and always returns AuxChannel so the machine
// binds where the session feeds.
int ChooseAuxChannel(void* context, const char* machineName, int currentChannel) {
    static_cast<Transcript*>(context)->AddText(
        "auxbus editor from channel " + std::to_string(currentChannel) + ", machine", machineName);
    return SessionHost::AuxChannel;
}

}  // namespace

SessionHost::SessionHost(Transcript& log) : log_(log) {
    // Keeps each listener id so the destructor can unlisten exactly these.
    for (int channel = 0; channel < BroadcastChannelCount; ++channel)
        listeners_.push_back(CL_Listen(channel, &OnBroadcast, &log_));
    AB_SetChooser(&ChooseAuxChannel, &log_);
}

SessionHost::~SessionHost() {
    AB_SetChooser(nullptr, nullptr);
    for (int id : listeners_) CL_Unlisten(id);
}

void SessionHost::ShowText(const char* text) {
    // Dates are masked before recording so texts compare across builds; null stays null.
    log_.AddText("host ShowText", text ? MaskBuildDates(text).c_str() : nullptr);
    LayerHost::ShowText(text);
}

void SessionHost::BeginExclusive() {
    log_.Add("host BeginExclusive");
    LayerHost::BeginExclusive();
}

void SessionHost::EndExclusive() {
    log_.Add("host EndExclusive");
    LayerHost::EndExclusive();
}

int SessionHost::QueryValue(int which) {
    log_.Add("host QueryValue " + std::to_string(which));
    return LayerHost::QueryValue(which);
}

MixingHelper* SessionHost::GetMixingHelper(int a, int b) {
    log_.Add("host GetMixingHelper " + std::to_string(a) + " " + std::to_string(b));
    return LayerHost::GetMixingHelper(a, b);
}

void SessionHost::RegisterExtension(InputExtension* ext) {
    log_.Add(std::string("host RegisterExtension ") + (ext ? "object" : "null"));
    LayerHost::RegisterExtension(ext);
}

void* SessionHost::GetMachineHandle() {
    log_.Add("host GetMachineHandle");
    return LayerHost::GetMachineHandle();
}

void SessionHost::SetParameterValue(void* handle, int group, int track, int parameter, int value) {
    // A handle other than machineHandle is marked as foreign in the entry.
    log_.Add("host SetParameterValue " + std::string(handle == machineHandle ? "" : "(foreign handle) ") +
             std::to_string(group) + " " + std::to_string(track) + " " + std::to_string(parameter) +
             " " + std::to_string(value));
    LayerHost::SetParameterValue(handle, group, track, parameter, value);
}

void SessionHost::SetChannelMode(void* handle, int mode) {
    log_.Add("host SetChannelMode " + std::string(handle == machineHandle ? "" : "(foreign handle) ") +
             std::to_string(mode));
    LayerHost::SetChannelMode(handle, mode);
}

}  // namespace tickrack::test
