// Listener registry of the broadcast transport.
//
// Sending runs inside a machine's Tick on the host's processing thread, so it takes no lock
// and allocates nothing: listeners live in a fixed table whose entries are published with
// an atomic flag. Listening and unlistening are serialised among themselves; a listener must
// not be removed while a send may still be calling it (hosts remove theirs after a render).
#include "castlib.h"

#include <atomic>
#include <mutex>

namespace {

constexpr int MaxListeners = 64;

struct ListenerSlot {
    std::atomic<bool> active{false};
    int channel = -1;
    CL_Listener callback = nullptr;
    void* context = nullptr;
};

ListenerSlot slots[MaxListeners];
std::mutex registrationMutex;

}  // namespace

void SW_Send_Command(int channel, c_Broadcast_Params* params) {
    if (channel < 0 || channel >= BroadcastChannelCount || params == nullptr) return;
    const c_Broadcast_Params sent = *params;
    for (ListenerSlot& slot : slots) {
        if (!slot.active.load(std::memory_order_acquire) || slot.channel != channel) continue;
        c_Broadcast_Params own = sent;  // each listener gets a record of its own
        slot.callback(slot.context, channel, &own);
    }
}

int CL_Listen(int channel, CL_Listener listener, void* context) {
    if (channel < 0 || channel >= BroadcastChannelCount || listener == nullptr) return -1;
    std::lock_guard<std::mutex> lock(registrationMutex);
    for (int id = 0; id < MaxListeners; ++id) {
        ListenerSlot& slot = slots[id];
        if (slot.active.load(std::memory_order_relaxed)) continue;
        slot.channel = channel;
        slot.callback = listener;
        slot.context = context;
        slot.active.store(true, std::memory_order_release);
        return id;
    }
    return -1;
}

void CL_Unlisten(int id) {
    if (id < 0 || id >= MaxListeners) return;
    std::lock_guard<std::mutex> lock(registrationMutex);
    slots[id].active.store(false, std::memory_order_release);
}
