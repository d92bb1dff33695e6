/*
 * Passes each callback a machine makes on to its own MachineNode. Calls that carry a handle act
 * only when the handle is this node, the value that GetMachineHandle hands out.
 */
#include "host_callbacks.h"

#include <new>

#include "contract/input_mixer.h"
#include "machine_node.h"

namespace tickrack::engine {

void NodeCallbacks::ShowText(const char* text) { node_.OnShowText(text); }

void NodeCallbacks::BeginExclusive() { node_.OnBeginExclusive(); }

void NodeCallbacks::EndExclusive() { node_.OnEndExclusive(); }

int NodeCallbacks::QueryValue(int) { return 0; }

// With nothrow new, a failed allocation returns null to the machine instead of throwing into its
// code.
MixingHelper* NodeCallbacks::GetMixingHelper(int, int) { return new (std::nothrow) InputMixer(); }

void NodeCallbacks::RegisterExtension(InputExtension* ext) { node_.OnRegisterExtension(ext); }

void* NodeCallbacks::GetMachineHandle() { return &node_; }

void NodeCallbacks::SetParameterValue(void* handle, int group, int track, int parameter, int value) {
    if (handle == &node_) node_.OnSetParameterValue(group, track, parameter, value);
}

void NodeCallbacks::SetChannelMode(void* handle, int mode) {
    if (handle == &node_) node_.OnSetChannelMode(mode);
}

}  // namespace tickrack::engine
