// The engine's stream runner (the Python package's render path), driven with the host probe:
// events at their tick, value blocks and Tick as each tick begins, blocks of 256 counted from
// the tick's start and ended where a piece ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "engine/stream_runner.h"
#include "tickrack_runner.h"

using namespace tickrack;
using namespace tickrack::engine;

TEST(StreamRunner, PiecesFollowTicksBlocksAndEvents) {
    StreamMachine probe;
    probe.name = "p";
    probe.library = MachineLibrary::Load(test::TestMachineDir() + "/host_probe.so");
    probe.tracks = 1;
    std::FILE* sink = std::tmpfile();
    Console console(sink, sink);
    // 4000 Hz at 120 bpm and 4 ticks per beat: ticks of 500 frames, as blocks of 256 and 244.
    StreamRunner runner({probe}, Timing{4000, 120, 4}, console);
    ASSERT_EQ(runner.samplesPerTick(), 500);
    runner.Start(1);
    runner.Schedule(2, 0, StreamRunner::EventKind::Parameter, 0, 0, 7);  // Offset 7 from tick 2

    std::vector<float> out;
    for (int piece : {100, 700, 430}) {
        runner.Process(
            piece, false, [](float* in, int64_t, int n) { std::fill(in, in + n, 1.0f); },
            [&](const float* block, int64_t, int n) { out.insert(out.end(), block, block + n); });
    }
    ASSERT_EQ(out.size(), 1230u);
    for (size_t f = 0; f < out.size(); ++f) ASSERT_EQ(out[f], f < 1000 ? 1.0f : 8.0f) << "frame " << f;
    EXPECT_EQ(runner.tick(), 2);
    EXPECT_EQ(runner.nextTick(), 3);  // tick 2 has begun: its events are done

    // Blocks: [0,100) | [100,256) [256,500) [500,756) [756,800) | [800,1000) [1000,1230)
    console.StartCapture();
    runner.node(0).Command(0);
    EXPECT_EQ(console.TakeCapture(), "ticks=3 blocks=7 frames=1230 modes=0,0,0,7 stereo=0 tracks=1\n");
    std::fclose(sink);
}
