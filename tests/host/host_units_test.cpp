// The host's block mixing and its exclusion of a machine's processing, tested directly.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/block_signal.h"
#include "engine/machine_node.h"
#include "source_node.h"
#include "tickrack_runner.h"
#include "engine/timing.h"

using namespace tickrack;
using namespace tickrack::host;
using namespace tickrack::engine;

TEST(Mixing, InputsSumWithAmplitudesAndConvertChannels) {
    // Two nodes with fixed blocks: a mono one and a stereo one.
    struct Fixed final : SignalNode {
        std::string id;
        std::vector<float> block;
        int channels;
        Fixed(std::string n, std::vector<float> b, int c) : id(std::move(n)), block(std::move(b)), channels(c) {}
        const std::string& name() const override { return id; }
        bool stereo() const override { return channels == 2; }
        BlockSignal output() const override { return block.empty() ? BlockSignal{} : BlockSignal{block.data(), channels}; }
    };
    Fixed mono("m", {100, -200, 300}, 1);
    Fixed stereo("s", {10, 30, -50, 70, 1000, 2000}, 2);
    Fixed silent("q", {}, 1);
    const std::vector<Connection> inputs{{&mono, 0.5f, false}, {&stereo, 2.0f, false}, {&silent, 1.0f, false}};

    float out[6];
    ASSERT_TRUE(MixInputs(out, 1, 3, inputs));
    // A stereo input into a mono block is the average of its channels.
    const float expectedMono[] = {50 + 20 * 2, -100 + 10 * 2, 150 + 1500 * 2};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], expectedMono[i]);
    ASSERT_TRUE(MixInputs(out, 2, 3, inputs));
    const float expectedStereo[] = {50 + 20, 50 + 60, -100 - 100, -100 + 140, 150 + 2000, 150 + 4000};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], expectedStereo[i]);
    EXPECT_FALSE(MixInputs(out, 1, 3, {{&silent, 1.0f, false}}));
    EXPECT_EQ(out[0], 0.0f);
}

// A damaged file (a FLAC cut short) reads fewer frames than its header gives, and can end
// inside a block: the block keeps the frames the file had and is zero after them, never the
// previous block's samples. Blocks of 199 frames do not line up with the codec's own blocks.
TEST(Sources, AFileThatEndsEarlyLeavesZerosAfterItsLastFrame) {
    test::TempDir dir;
    const fs::path path = dir / "cut.flac";
    const auto ramp = [](int64_t i) { return static_cast<float>(i % 20000 + 1); };
    const int written = 100000;
    {
        AudioWriter writer(path, AudioFormat{"flac", 16, false}, 1, 44100);
        float block[MaxBlockFrames];
        for (int at = 0; at < written; at += MaxBlockFrames) {
            for (int i = 0; i < MaxBlockFrames; ++i) block[i] = ramp(at + i);
            writer.Write(block, MaxBlockFrames);
        }
        writer.Commit();
    }
    fs::resize_file(path, fs::file_size(path) * 6 / 10);
    SourceNode source(SourceSpec{"cut", path, std::nullopt, nullptr}, Timing{}, 5512, written);
    ASSERT_GT(source.fileFrames(), 0);

    int64_t at = 0;
    int shortBlocks = 0;
    for (; at < source.fileFrames(); at += 199) {
        source.Produce(199);
        const BlockSignal out = source.output();
        if (!out.present()) break;
        int i = 0;
        while (i < 199 && out.samples[i] == ramp(at + i)) ++i;
        if (i < 199) ++shortBlocks;
        for (; i < 199; ++i) ASSERT_EQ(out.samples[i], 0.0f) << "frame " << at + i;
    }
    EXPECT_EQ(shortBlocks, 1);
    EXPECT_LT(at, source.fileFrames()) << "the file read short";
    source.Produce(199);
    EXPECT_FALSE(source.output().present()) << "no signal after the file's end";
}

// BeginExclusive from another thread keeps the machine's processing out until EndExclusive.
TEST(Exclusion, AProcessingCallWaitsForTheBracketToClose) {
    auto library = MachineLibrary::Load(test::TestMachineDir() + "/host_probe.so");
    const MasterInfo master = MakeMasterInfo(Timing{});
    Console console(stdout);
    MachineNode node("probe", library, &master, console);
    node.Init(nullptr);
    node.SetTrackCount(1);
    node.Tick();
    HostCallbacks& callbacks = node.callbacks();  // what the machine calls, from an outside thread
    std::atomic<bool> opened{false}, closed{false};
    std::thread outside([&] {
        callbacks.BeginExclusive();
        opened = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        closed = true;
        callbacks.EndExclusive();
    });
    while (!opened) std::this_thread::yield();
    float block[4] = {};
    node.Process(block, 4, WorkInputOutput);
    EXPECT_TRUE(closed) << "processing ran inside the bracket";
    outside.join();
    callbacks.EndExclusive();  // without its BeginExclusive: ignored
    node.Process(block, 4, WorkInputOutput);
}
