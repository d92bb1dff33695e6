// The callback object lent to each machine (one per machine node): the slots machines call.
#pragma once

#include "contract/host.h"

namespace tickrack::engine {

class MachineNode;

class NodeCallbacks final : public HostCallbacks {
public:
    explicit NodeCallbacks(MachineNode& node) : node_(node) {}

    // [machine] an about text or report: printed under the machine's name.
    void ShowText(const char* text) override;
    // [any thread] keeps the machine's processing out until EndExclusive.
    void BeginExclusive() override;
    void EndExclusive() override;
    // [machine's Init] answered with 0.
    int QueryValue(int which) override;
    // [layer machine's Init] a new InputMixer, owned by the caller from now on.
    MixingHelper* GetMixingHelper(int a, int b) override;
    // [layer machine's Init] the host reports this machine's inputs to `ext` from now on.
    void RegisterExtension(InputExtension* ext) override;
    // The handle is the machine node itself.
    void* GetMachineHandle() override;
    // [machine] the value goes back to the machine through the value blocks at the next tick.
    void SetParameterValue(void* handle, int group, int track, int parameter, int value) override;
    // [machine or its mixer] 2: the machine is fed through ProcessMonoToStereo from now on.
    void SetChannelMode(void* handle, int mode) override;

private:
    MachineNode& node_;
};

}  // namespace tickrack::engine
