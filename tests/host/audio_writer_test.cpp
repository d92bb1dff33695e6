// Audio files at the host's scale: full scale 1.0 in the file is 32768 in the host, both ways.
#include <sys/stat.h>

#include <fstream>
#include <future>

#include <gtest/gtest.h>

#include "audio_file.h"
#include "engine/host_error.h"
#include "output_file.h"
#include "tickrack_runner.h"

using namespace tickrack::host;
using namespace tickrack::engine;
using tickrack::test::ReadAudio;
using tickrack::test::TempDir;

// Worked cases for 16 bits: 16384.4 rounds to 16384 and -100.6 to -101, while ±40000 clip to 32767
// and -32768. Only those two count as clipped, because 32767.4 and -32768.4 round to values that
// are already in range.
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
        // Before Commit the samples go elsewhere, so the destination path must not exist yet.
        EXPECT_FALSE(fs::exists(path)) << "the output appears only when the render succeeds";
        writer.Commit();
        EXPECT_EQ(writer.clippedSamples(), c.clipped);
        EXPECT_EQ(ReadAudio(path).samples, c.read);
    }
    // The expected names are in string order, where out8 follows out24; any extra name would be a
    // leftover temporary file.
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"out16.wav", "out24.wav", "out8.wav"})) << "no temporary file left";
}

TEST(AudioFiles, FloatOutputsKeepTheValueAndInputsComeBackExactly) {
    TempDir dir;
    // -70000.5 is beyond full scale, yet a float file must keep it exactly rather than clip it.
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
    // At the end of the data, Read returns 0 frames.
    EXPECT_EQ(reader.Read(read, 3), 0);

    // The 16-bit values are spread over 2 channels, so reading 2 frames fills all 4 samples and
    // gives them back at host scale without loss.
    tickrack::test::WriteWav16(dir / "i.wav", 2, 44100, {-32768, 32767, 1, -1});
    AudioReader ints(dir / "i.wav");
    ASSERT_EQ(ints.Read(read, 2), 2);
    EXPECT_EQ(std::vector<float>(read, read + 4), (std::vector<float>{-32768, 32767, 1, -1}));
}

TEST(AudioFiles, AWriterThatIsNotCommittedLeavesNothing) {
    TempDir dir;
    {
        // The writer is destroyed without Commit, so its sample data must vanish with it.
        AudioWriter writer(dir / "gone.flac", AudioFormat{"flac", 16, false}, 2, 44100);
        const float frame[2] = {1, 2};
        writer.Write(frame, 1);
    }
    EXPECT_TRUE(dir.Files().empty());
    // Each refusal is thrown from the constructor: 32-bit float in flac, an unknown container, and
    // a folder that does not exist. None of them may leave a file behind.
    EXPECT_THROW(AudioWriter(dir / "x.flac", AudioFormat{"flac", 32, true}, 1, 44100), HostError);
    EXPECT_THROW(AudioWriter(dir / "x.mp9", AudioFormat{"mp9", 16, false}, 1, 44100), HostError);
    EXPECT_THROW(AudioWriter(dir / "nowhere" / "x.wav", AudioFormat{"wav", 16, false}, 1, 44100), HostError);
    EXPECT_TRUE(dir.Files().empty());
}

// WAV sizes are 32-bit: past the limit the writer switches to RF64, which keeps every sample;
// containers without such an extension are refused before any sample is written.
TEST(AudioFiles, AWavPastItsSizeLimitIsWrittenAsRf64) {
    TempDir dir;
    std::vector<float> samples(2 * 256);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i) - 256.0f;
    // The file name takes its number from the limit, so Max32BitFileBytes gives out4294967295.wav.
    // The small limit of 2000 takes the RF64 path with only 256 frames.
    for (const int64_t limit : {Max32BitFileBytes, int64_t{2000}}) {
        SCOPED_TRACE(limit);
        const fs::path path = dir / ("out" + std::to_string(limit) + ".wav");
        AudioWriter writer(path, AudioFormat{"wav", 16, false}, 2, 44100, 256, limit);
        writer.Write(samples.data(), 256);
        writer.Commit();
        EXPECT_EQ(writer.isRf64(), limit == 2000);
        // libsndfile reads back the container type actually written, and it must agree with
        // isRf64.
        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr);
        sf_close(file);
        EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, limit == 2000 ? SF_FORMAT_RF64 : SF_FORMAT_WAV);
        EXPECT_EQ(ReadAudio(path).samples, samples);
    }
    for (const char* container : {"aiff", "au"}) {
        SCOPED_TRACE(container);
        const fs::path path = dir / (std::string("big.") + container);
        try {
            // The expected size is reported in whole MiB, so this small planned length shows as 0
            // MiB.
            AudioWriter writer(path, AudioFormat{container, 16, false}, 2, 44100, 256, 2000);
            ADD_FAILURE() << "not refused";
        } catch (const HostError& e) {
            EXPECT_EQ(std::string(e.what()), "cannot write '" + path.string() + "': " + container +
                                                 " files end at 4 GiB and this one would be 0 MiB; use wav (written as "
                                                 "RF64 past 4 GiB), w64, caf or flac");
        }
    }
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"out2000.wav", "out4294967295.wav"}));
}

// A WAV written into a FIFO has its sizes up front and reads back like the same WAV file, for
// every encoding (odd-sized data included, which gets its pad byte).
TEST(AudioFiles, AStreamedWavReadsBackLikeAFile) {
    TempDir dir;
    const fs::path fifo = dir / "fifo";
    // A FIFO cannot be sought back into, so the writer must know the sizes before any data.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case { int bits; bool isFloat; int channels; int frames; };
    // 255 one-byte frames and 101 three-byte frames give odd data lengths, which exercise the pad
    // byte.
    const Case cases[] = {{8, false, 1, 255}, {16, false, 2, 300}, {24, false, 1, 101}, {32, false, 2, 3},
                          {32, true, 1, 77},  {64, true, 2, 256}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + (c.isFloat ? " float" : "") + " x" + std::to_string(c.channels));
        std::vector<float> samples(static_cast<size_t>(c.frames * c.channels));
        // The sample values are multiples of 16 between -16000 and 16000, and they are identical
        // for both writes.
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i * 97 % 2001) * 16.0f - 16000.0f;
        const AudioFormat format{"wav", c.bits, c.isFloat};
        const auto write = [&](const fs::path& path) {
            // The frame count is given up front, which lets the header sizes be written before the
            // data.
            AudioWriter writer(path, format, c.channels, 48000, c.frames);
            for (int done = 0; done < c.frames; done += 256) {
                const int n = std::min(256, c.frames - done);
                writer.Write(samples.data() + done * c.channels, n);
            }
            writer.Commit();
        };
        // The reader is started first, because opening a FIFO for writing blocks until a reader
        // has opened it.
        auto streamed = std::async(std::launch::async, [&] {
            std::ifstream in(fifo, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        });
        write(fifo);
        const std::string bytes = streamed.get();
        EXPECT_EQ(bytes.size() % 2, 0u);
        // The streamed bytes are stored as an ordinary file so that ReadAudio can parse them like
        // any other.
        tickrack::test::WriteText(dir / "streamed.wav", bytes);
        write(dir / "file.wav");
        const auto fromStream = ReadAudio(dir / "streamed.wav"), fromFile = ReadAudio(dir / "file.wav");
        EXPECT_EQ(fromStream.samples, fromFile.samples);
        EXPECT_EQ(fromStream.samples.size(), samples.size());
        EXPECT_EQ(fromStream.rate, 48000);
    }
}

// Outputs are moved into place together: when one cannot be, those already moved get their
// old file back and nothing else is left over. A replaced file keeps its permissions.
TEST(OutputFiles, CommitIsAllOrNothing) {
    TempDir dir;
    tickrack::test::WriteText(dir / "a.txt", "old a");
    // The permissions are 0640, so the check after the second commit can tell that they were kept.
    fs::permissions(dir / "a.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    {
        OutputFile a(dir / "a.txt"), b(dir / "b.txt");
        a.WriteAll("new a");
        b.WriteAll("new b");
        a.Close();
        b.Close();
        // b's destination turns into a folder with something in it: its rename must fail.
        fs::create_directories(dir / "b.txt" / "inside");
        EXPECT_THROW(CommitTogether({&a, &b}), HostError);
    }
    // a has to be rolled back to its old contents, and no temporary file may remain.
    EXPECT_EQ(tickrack::test::ReadText(dir / "a.txt"), "old a");
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"a.txt", "b.txt"}));

    // With the obstacle gone, the same pair of outputs must commit in full.
    fs::remove_all(dir / "b.txt");
    {
        OutputFile a(dir / "a.txt"), b(dir / "b.txt");
        a.WriteAll("new a");
        b.WriteAll("new b");
        a.Close();
        b.Close();
        CommitTogether({&a, &b});
    }
    EXPECT_EQ(tickrack::test::ReadText(dir / "a.txt"), "new a");
    EXPECT_EQ(tickrack::test::ReadText(dir / "b.txt"), "new b");
    EXPECT_EQ(fs::status(dir / "a.txt").permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"a.txt", "b.txt"}));
}
