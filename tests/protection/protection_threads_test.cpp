// Quinbey protection while another thread drops its aux binding: the host's exclusive
// bracket is a real mutex that processing holds too, as the machine relies on. Run under
// ThreadSanitizer, a race on the aux channel or a late callback fails the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "protection_rig.h"

using namespace quinbey::test;

namespace {

class LockingHost : public TestHost {
public:
    void BeginExclusive() override {
        processing.lock();
        ++beginCount;
    }
    void EndExclusive() override {
        ++endCount;
        processing.unlock();
    }
    std::mutex processing;  // held by the host around each processing call
};

constexpr int Channel = 6;
constexpr int Block = 64;

}  // namespace

TEST(ProtectionThreads, DroppingTheAuxChannelWhileProcessingFallsBackToTheInput) {
    LockingHost host;
    ProtectionRig rig(StandardMaster(), &host);
    rig.StartKeyed(2, Channel);
    // Track 0: one sample each of attack, sustain and release at level 16384 against the
    // aux signal's 40000; an input of 100 never triggers on its own.
    rig.Tick({{Mode, 3}, {Threshold, 32768}, {Level, 16384}, {Attack, 1}, {Sustain, 1}, {Release, 1},
              {AttackUnit, UnitSamples}, {SustainUnit, UnitSamples}, {ReleaseUnit, UnitSamples}});
    const std::vector<float> aux = With(Constant(Block, 0.0f), {{0, 40000.0f}});
    const std::vector<float> input = Constant(Block, 100.0f);

    std::atomic<int> blocks{0};
    std::vector<bool> keyed;  // per block: did the aux signal shape it
    auto processOne = [&] {
        std::lock_guard<std::mutex> lock(host.processing);
        std::vector<float> s = input;
        AB_Feed(Channel, aux.data(), Block);
        EXPECT_TRUE(rig.machine.Process(s.data(), Block, WorkInputOutput));
        AB_ClearFeeds();
        keyed.push_back(s != input);
        blocks.fetch_add(1);
    };

    std::atomic<bool> dropped{false};
    std::thread dropper([&] {
        while (blocks.load() < 20) std::this_thread::yield();
        AB_DropChannel(Channel);
        dropped.store(true);
    });
    while (!dropped.load()) processOne();
    dropper.join();
    for (int i = 0; i < 5; ++i) processOne();

    EXPECT_EQ(host.beginCount, 1);
    EXPECT_EQ(host.endCount, 1);
    EXPECT_EQ(rig.Saved(), (std::vector<uint8_t>{1, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(AB_BindingCount(rig.machine.object()), 0);
    ASSERT_GE(keyed.size(), 25u);
    for (size_t i = 0; i < 20; ++i) EXPECT_TRUE(keyed[i]) << "block " << i << " before the drop";
    const auto firstPlain = std::find(keyed.begin(), keyed.end(), false);
    EXPECT_TRUE(std::all_of(firstPlain, keyed.end(), [](bool k) { return !k; })) << "no keying after the drop";
    EXPECT_FALSE(keyed.back());
}

TEST(ProtectionThreads, DestroyingTheMachineRacesSafelyWithADrop) {
    LockingHost host;
    for (int round = 0; round < 100; ++round) {
        auto rig = std::make_unique<ProtectionRig>(StandardMaster(), &host);
        rig->StartKeyed(1, Channel + 1);
        std::atomic<bool> go{false};
        std::thread dropper([&] {
            while (!go.load()) {
            }
            AB_DropChannel(Channel + 1);
        });
        go.store(true);
        rig.reset();  // AB_Disconnect in the destructor: no callback into freed memory
        dropper.join();
    }
    std::lock_guard<std::mutex> lock(host.processing);
    EXPECT_EQ(host.beginCount, host.endCount);
}
