// Audio files at the host's scale: full scale 1.0 in the file is 32768 in the host, both ways.
#include <gtest/gtest.h>

#include "audio_file.h"
#include "host_error.h"
#include "tickrack_runner.h"

using namespace tickrack::host;
using tickrack::test::ReadAudio;
using tickrack::test::TempDir;

TEST(AudioFiles, IntegerOutputsRoundToTheirStepAndClipAtFullScale) {
    TempDir dir;
    struct Case { int bits; std::vector<float> written; std::vector<float> read; int clipped; };
    const Case cases[] = {
        {16, {16384.4f, -100.6f, 40000.0f, -40000.0f, 32767.4f, -32768.4f}, {16384, -101, 32767, -32768, 32767, -32768}, 2},
        // 24-bit steps are 1/256 of a 16-bit step.
        {24, {0.5f, 0.251f, -1.25f, 32768.0f}, {0.5f, 0.25f, -1.25f, 32767.99609375f}, 1},
        {8, {256.0f, 300.0f, -32768.0f, 32767.0f}, {256, 256, -32768, 32512}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        const fs::path path = dir / ("out" + std::to_string(c.bits) + ".wav");
        AudioWriter writer(path, AudioFormat{"wav", c.bits, false}, 1, 44100);
        writer.Write(c.written.data(), static_cast<int>(c.written.size()));
        EXPECT_FALSE(fs::exists(path)) << "the output appears only when the render succeeds";
        writer.Commit();
        EXPECT_EQ(writer.clippedSamples(), c.clipped);
        EXPECT_EQ(ReadAudio(path).samples, c.read);
    }
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"out16.wav", "out24.wav", "out8.wav"})) << "no temporary file left";
}

TEST(AudioFiles, FloatOutputsKeepTheValueAndInputsComeBackExactly) {
    TempDir dir;
    const std::vector<float> values{12345.678f, -70000.5f, 1e-3f};
    {
        AudioWriter writer(dir / "f.wav", AudioFormat{"wav", 32, true}, 1, 48000);
        writer.Write(values.data(), 3);
        writer.Commit();
    }
    AudioReader reader(dir / "f.wav");
    float read[4];
    ASSERT_EQ(reader.Read(read, 3), 3);
    EXPECT_EQ(std::vector<float>(read, read + 3), values);
    EXPECT_EQ(reader.Read(read, 3), 0);

    tickrack::test::WriteWav16(dir / "i.wav", 2, 44100, {-32768, 32767, 1, -1});
    AudioReader ints(dir / "i.wav");
    ASSERT_EQ(ints.Read(read, 2), 2);
    EXPECT_EQ(std::vector<float>(read, read + 4), (std::vector<float>{-32768, 32767, 1, -1}));
}

TEST(AudioFiles, AWriterThatIsNotCommittedLeavesNothing) {
    TempDir dir;
    {
        AudioWriter writer(dir / "gone.flac", AudioFormat{"flac", 16, false}, 2, 44100);
        const float frame[2] = {1, 2};
        writer.Write(frame, 1);
    }
    EXPECT_TRUE(dir.Files().empty());
    EXPECT_THROW(AudioWriter(dir / "x.flac", AudioFormat{"flac", 32, true}, 1, 44100), HostError);
    EXPECT_THROW(AudioWriter(dir / "x.mp9", AudioFormat{"mp9", 16, false}, 1, 44100), HostError);
    EXPECT_THROW(AudioWriter(dir / "nowhere" / "x.wav", AudioFormat{"wav", 16, false}, 1, 44100), HostError);
    EXPECT_TRUE(dir.Files().empty());
}
