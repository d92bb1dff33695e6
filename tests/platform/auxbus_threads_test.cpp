// auxbus under concurrency: drops racing with disconnects, feeds racing with receives.
// Run under ThreadSanitizer (and AddressSanitizer) a race or a late callback fails the run.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/auxbus/auxbus.h"

namespace {

struct Owner {
    std::atomic<bool> disconnected{false};
    std::atomic<int> lateCalls{0};
    int calls = 0;  // written by the callback only: a late call is a race or a use after free
    static void OnDrop(void* context) {
        auto* self = static_cast<Owner*>(context);
        if (self->disconnected.load()) self->lateCalls.fetch_add(1);
        std::this_thread::yield();  // widen the window a disconnect could slip into
        ++self->calls;
    }
};

}  // namespace

TEST(AuxbusThreads, NoCallbackAfterDisconnectReturns) {
    constexpr int Channel = 13;
    int lateCalls = 0;
    for (int round = 0; round < 300; ++round) {
        auto owner = std::make_unique<Owner>();
        AB_ConnectOutput(Channel, "owner", &Owner::OnDrop, owner.get());
        std::atomic<bool> go{false};
        std::thread dropper([&] {
            while (!go.load()) {
            }
            AB_DropChannel(Channel);
        });
        go.store(true);
        if (round % 3 == 0) std::this_thread::yield();
        AB_Disconnect(owner.get());
        owner->disconnected.store(true);
        lateCalls += owner->lateCalls.load();
        dropper.join();
        lateCalls += owner->lateCalls.load();
        owner.reset();  // freed while the dropper might still have called it, were it wrong
    }
    EXPECT_EQ(lateCalls, 0);
}

TEST(AuxbusThreads, ReceiveNeverSeesAHalfWrittenFeed) {
    constexpr int Channel = 14;
    std::atomic<bool> stop{false};
    std::thread feeder([&] {
        std::vector<float> block(256);
        for (int n = 1; !stop.load(); ++n) {
            std::fill(block.begin(), block.end(), float(n));
            AB_Feed(Channel, block.data(), 256);
        }
    });
    int torn = 0;
    std::vector<float> got(256);
    for (int i = 0; i < 20000; ++i) {
        AB_Receive(Channel, got.data(), 256);
        for (float v : got) torn += v != got[0];
    }
    stop.store(true);
    feeder.join();
    AB_ClearFeeds();
    EXPECT_EQ(torn, 0);
}
