// The session's host: a LayerHost (it hands layer machines a real InputMixer and reports
// inputs through their extension) that also writes every call a machine makes to it, and
// every broadcast record sent through castlib, into the session's transcript in order. Its
// aux-bus editor always chooses AuxChannel, the channel the session feeds.
#pragma once

#include "layer_host.h"
#include "transcript.h"

namespace tickrack::test {

class SessionHost final : public LayerHost {
public:
    static constexpr int AuxChannel = 2;

    explicit SessionHost(Transcript& log);
    ~SessionHost();
    SessionHost(const SessionHost&) = delete;
    SessionHost& operator=(const SessionHost&) = delete;

    void ShowText(const char* text) override;
    void BeginExclusive() override;
    void EndExclusive() override;
    int QueryValue(int which) override;
    MixingHelper* GetMixingHelper(int a, int b) override;
    void RegisterExtension(InputExtension* ext) override;
    void* GetMachineHandle() override;
    void SetParameterValue(void* handle, int group, int track, int parameter, int value) override;
    void SetChannelMode(void* handle, int mode) override;

private:
    Transcript& log_;
    std::vector<int> listeners_;  // castlib listener ids, one per channel
};

}  // namespace tickrack::test
