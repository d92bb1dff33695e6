// Bindings and feeds of the auxiliary bus.
//
// Two independent halves:
// - Feeds: one fixed buffer per channel, written by the host and read by AB_Receive on the
//   audio thread. Each has its own small mutex, held only for a copy of at most one block,
//   so the audio path never waits on anything slow and never allocates.
// - Bindings: a list under one registry mutex, touched only outside the audio path. A drop
//   moves the channel's bindings to a list of pending callbacks and runs them with the mutex
//   released (a callback takes the host's exclusive bracket, which may be waiting on a
//   thread that is about to call into the bus). AB_Disconnect cancels the context's pending
//   callbacks that have not started and waits for one that is running, so once it returns
//   nothing will call into the context again.
#include "auxbus.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <list>
#include <mutex>
#include <thread>

namespace {

bool ValidChannel(int channel) { return channel >= 0 && channel < AB_ChannelCount; }

struct Feed {
    std::mutex lock;
    int count = 0;
    float samples[AB_MaxFeedSamples] = {};
};

Feed feeds[AB_ChannelCount];

struct Binding {
    int channel;
    AB_DisconnectCallback callback;
    void* context;
};

// A binding taken off the live list by a drop whose callback has not finished yet.
struct PendingCallback {
    AB_DisconnectCallback callback;
    void* context;
    uint64_t drop;  // the AB_DropChannel call that runs it
    bool running;
    std::thread::id runner;
};

struct Registry {
    std::mutex lock;
    std::condition_variable callbackFinished;
    std::list<Binding> bindings;
    std::list<PendingCallback> pending;
    uint64_t dropCount = 0;
    AB_Chooser chooser = nullptr;
    void* chooserContext = nullptr;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

// Ends the context's live bindings and cancels its callbacks that have not started.
void EndBindingsLocked(Registry& r, void* context) {
    r.bindings.remove_if([context](const Binding& b) { return b.context == context; });
    r.pending.remove_if(
        [context](const PendingCallback& p) { return p.context == context && !p.running; });
}

}  // namespace

void AB_ConnectOutput(int channel, const char* /*machineName*/, AB_DisconnectCallback onDisconnect,
                      void* context) {
    if (!ValidChannel(channel)) return;
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    for (Binding& b : r.bindings) {
        if (b.context == context && b.channel == channel) {
            b.callback = onDisconnect;
            return;
        }
    }
    r.bindings.push_back({channel, onDisconnect, context});
}

void AB_Receive(int channel, float* buffer, int count) {
    if (buffer == nullptr || count <= 0) return;
    int copied = 0;
    if (ValidChannel(channel)) {
        Feed& feed = feeds[channel];
        std::lock_guard<std::mutex> guard(feed.lock);
        copied = std::min(count, feed.count);
        std::memcpy(buffer, feed.samples, sizeof(float) * static_cast<size_t>(copied));
    }
    std::fill(buffer + copied, buffer + count, 0.0f);
}

void AB_ShowEditor(void* /*parentWindow*/, int* channel, const char* machineName,
                   AB_DisconnectCallback onDisconnect, void* context) {
    if (channel == nullptr) return;
    Registry& r = TheRegistry();
    AB_Chooser chooser;
    void* chooserContext;
    {
        std::lock_guard<std::mutex> guard(r.lock);
        chooser = r.chooser;
        chooserContext = r.chooserContext;
    }
    if (chooser == nullptr) return;
    const int chosen = chooser(chooserContext, machineName, *channel);  // may take a while
    if (chosen != -1 && !ValidChannel(chosen)) return;

    std::lock_guard<std::mutex> guard(r.lock);
    EndBindingsLocked(r, context);
    if (chosen != -1) r.bindings.push_back({chosen, onDisconnect, context});
    *channel = chosen;
}

void AB_Disconnect(void* context) {
    Registry& r = TheRegistry();
    std::unique_lock<std::mutex> lock(r.lock);
    EndBindingsLocked(r, context);
    // A callback of this context that is running on another thread must finish first; one
    // running on this thread is the caller itself.
    const std::thread::id self = std::this_thread::get_id();
    r.callbackFinished.wait(lock, [&] {
        return std::none_of(r.pending.begin(), r.pending.end(), [&](const PendingCallback& p) {
            return p.context == context && p.running && p.runner != self;
        });
    });
}

void AB_Feed(int channel, const float* samples, int count) {
    if (!ValidChannel(channel)) return;
    const int n = samples == nullptr ? 0 : std::clamp(count, 0, AB_MaxFeedSamples);
    Feed& feed = feeds[channel];
    std::lock_guard<std::mutex> guard(feed.lock);
    if (n > 0) std::memcpy(feed.samples, samples, sizeof(float) * static_cast<size_t>(n));
    feed.count = n;
}

void AB_ClearFeeds(void) {
    for (Feed& feed : feeds) {
        std::lock_guard<std::mutex> guard(feed.lock);
        feed.count = 0;
    }
}

void AB_SetChooser(AB_Chooser chooser, void* context) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.chooser = chooser;
    r.chooserContext = context;
}

void AB_DropChannel(int channel) {
    Registry& r = TheRegistry();
    std::unique_lock<std::mutex> lock(r.lock);
    const uint64_t drop = ++r.dropCount;
    for (auto it = r.bindings.begin(); it != r.bindings.end();) {
        if (it->channel == channel) {
            r.pending.push_back({it->callback, it->context, drop, false, std::thread::id()});
            it = r.bindings.erase(it);
        } else {
            ++it;
        }
    }
    // Run this drop's callbacks one at a time. AB_Disconnect may cancel those not started;
    // it never removes a running one, so `it` stays valid across the unlocked call.
    for (;;) {
        const auto it = std::find_if(r.pending.begin(), r.pending.end(),
                                     [drop](const PendingCallback& p) { return p.drop == drop; });
        if (it == r.pending.end()) break;
        it->running = true;
        it->runner = std::this_thread::get_id();
        const AB_DisconnectCallback callback = it->callback;
        void* const context = it->context;
        lock.unlock();
        if (callback != nullptr) callback(context);
        lock.lock();
        r.pending.erase(it);
        r.callbackFinished.notify_all();
    }
}

int AB_BindingCount(void* context) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    return static_cast<int>(std::count_if(r.bindings.begin(), r.bindings.end(),
                                          [context](const Binding& b) { return b.context == context; }));
}
