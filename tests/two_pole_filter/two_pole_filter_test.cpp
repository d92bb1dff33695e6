// Pellam's 2p Filter, loaded with dlopen and driven through raw table positions, against
// the independent model in filter_reference.h.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "descriptor_checks.h"
#include "filter_reference.h"
#include "float_bits.h"
#include "machine_library.h"
#include "message_box_capture.h"
#include "object_checks.h"
#include "test_host.h"
#include "test_signal.h"

using namespace tickrack;
using namespace tickrack::test;
using pellam::test::NothingNew;
using pellam::test::ReferenceFilter;
using pellam::test::TickBytes;

namespace {

constexpr double Pi = 3.14159265358979323846;

// Full-scale test input: noise plus a sine, the same for every run.
std::vector<float> TestSignal(size_t n, uint32_t seed = 1) {
    // Noise up to 16384 plus a sine up to 16000 keeps each sample inside ±32384; the seed fixes
    // the noise, so the machine and the reference see identical input.
    std::vector<float> s = Noise(n, 16384.0f, seed);
    for (size_t i = 0; i < n; ++i) s[i] += static_cast<float>(16000.0 * std::sin(2.0 * Pi * 440.0 * i / 44100.0));
    return s;
}

// All five values are written, so bytes left at NoValue (255) tell the machine that nothing is new
// for that parameter.
void WriteTick(RawMachine& m, const TickBytes& bytes) {
    for (int i = 0; i < 5; ++i) m.SetValue(i, bytes[i]);
}

// Starts from nothing new and overrides only the listed parameters; a later pair for the same
// index wins.
TickBytes With(std::initializer_list<std::pair<int, int>> values) {
    TickBytes b = NothingNew();
    for (auto [index, value] : values) b[index] = value;
    return b;
}

// Positions in TickBytes, in the order the machine numbers its parameters.
enum { Type, CutOff, HiRes, LoRes, Inertia };

struct Block {
    int count;
    // Mode 3 is the one that filters; a brace holding only a count gets it.
    int mode = 3;
};

// One Tick: the bytes written before it and the blocks processed after it, up to the next step.
struct Step {
    TickBytes bytes;
    std::vector<Block> blocks;
};

// The machine's output for the whole run, block by block as the host would call it.
struct Rendered {
    std::vector<float> output;
    std::vector<bool> results;
};

// Builds a fresh host and machine, then for each step writes the bytes, calls Tick and processes
// each block on a copy of the next slice of input. The input itself is never changed, and the
// slices follow one another without gaps or overlap.
Rendered RunMachine(const MachineLibrary& library, MasterInfo master, const std::vector<Step>& steps,
               const std::vector<float>& input) {
    TestHost host;
    RawMachine m(library, &master, &host);
    m.Init(nullptr);
    Rendered run;
    size_t at = 0;
    for (const Step& step : steps) {
        WriteTick(m, step.bytes);
        m.Tick();
        for (const Block& b : step.blocks) {
            std::vector<float> buffer(input.begin() + at, input.begin() + at + b.count);
            run.results.push_back(m.Process(buffer.data(), b.count, b.mode));
            if (b.mode != 3) {
                // Outside mode 3 the machine may advance its glide but must not write samples; the
                // copy still goes into the output so that both runs stay aligned with the
                // reference.
                EXPECT_EQ(std::memcmp(buffer.data(), &input[at], b.count * sizeof(float)), 0)
                    << "mode " << b.mode << " must leave the buffer untouched";
            }
            run.output.insert(run.output.end(), buffer.begin(), buffer.end());
            at += b.count;
        }
    }
    return run;
}

// The same walk as RunMachine, but with the reference; the tick length passed here must equal the
// one in the master record, because Inertia maps to ticks times this value.
Rendered RunReference(int samplesPerTick, const std::vector<Step>& steps, const std::vector<float>& input) {
    ReferenceFilter f(samplesPerTick);
    Rendered run;
    size_t at = 0;
    for (const Step& step : steps) {
        f.Tick(step.bytes);
        for (const Block& b : step.blocks) {
            std::vector<float> buffer(input.begin() + at, input.begin() + at + b.count);
            run.results.push_back(f.Process(buffer.data(), b.count, b.mode));
            run.output.insert(run.output.end(), buffer.begin(), buffer.end());
            at += b.count;
        }
    }
    return run;
}

// Sizes the input to exactly the samples the steps consume.
size_t TotalSamples(const std::vector<Step>& steps) {
    size_t n = 0;
    for (const Step& s : steps)
        for (const Block& b : s.blocks) n += b.count;
    return n;
}

class TwoPoleFilterTest : public ::testing::Test {
protected:
    // Each test gets its own MachineLibrary.
    MachineLibrary library{"two_pole_filter"};
};

}  // namespace

TEST_F(TwoPoleFilterTest, DescriptorAsTheHostReadsIt) {
    const MachineInfo& info = library.info();
    // An effect of interface version 12 (a 14-word record), five global parameters, all bytes.
    ExpectHeader(info, {{2, 12, 0, 0, 0, 5, 0}, 0, "Pellam's 2p Filter", "2p Filter", "Brennick aka Pellam", "About..."});
    // The descriptor is one object, not rebuilt on each request.
    EXPECT_EQ(&library.info(), &library.info());
    ExpectParameters(info, {
        {2, "Type", "Filter type (0=LP. 1=HP)", 0, 1, 255, 0},
        {2, "CutOff", "Filter cutoff", 0, 240, 255, 240},
        {2, "Hi Resonance", "Stopband resonance", 0, 128, 255, 64},
        {2, "Lo Resonance", "Passband resonance (n/a for highpass)", 0, 128, 255, 8},
        {2, "Inertia", "Inertia of the cutoff parameter", 0, 254, 255, 1},
    });
}

TEST_F(TwoPoleFilterTest, HeaderAndDefaultSlots) {
    MasterInfo master = StandardMaster();
    TestHost host;
    RawMachine m(library, &master, &host);
    void* obj = m.object();
    EXPECT_NE(ObjectWord(obj, 1), nullptr);
    EXPECT_EQ(ObjectWord(obj, 2), nullptr);
    EXPECT_EQ(ObjectWord(obj, 3), nullptr);
    const uint8_t* block = m.globalValues();
    // Each of the five places holds 255, the no-value byte, until a value is written.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(block[i], 255) << "a new machine's block holds no values";
    BufferDataInput saved({1, 2, 3});
    m.Init(&saved);
    EXPECT_EQ(saved.position(), 0u) << "the saved state is ignored";

    // Slots 3, 8 and 14 are left out; slot 14 gives this machine's value texts, which ValueTexts
    // checks.
    ExpectDefaultSlots(obj, {4, 5, 6, 7, 9, 10, 11, 12, 13, 15, 16, 17, 18});
    EXPECT_TRUE(host.shownTexts.empty());
    // The default slots neither show text nor ask the host for the machine handle.
    EXPECT_EQ(host.handleRequests, 0);
}

TEST_F(TwoPoleFilterTest, BehaviourMatchesTheReference) {
    const std::vector<Block> b256 = {{256}};
    // The seven sizes add up to 779; under Inertia 2 at 300 samples per tick the glide lasts 600
    // samples, so it ends 77 samples into the final block of 256.
    const std::vector<Block> oddBlocks = {{7}, {129}, {1}, {255}, {100}, {31}, {256}};  // 779
    struct Case {
        const char* name;
        int samplesPerTick;
        std::vector<Step> steps;
    };
    // Each case runs on new objects, and its tick length goes both to the master record and to the
    // reference. The last case uses a tick length of 0, so Inertia maps to 0 samples and the
    // cutoff is taken at once.
    const std::vector<Case> cases = {
        {"before any Tick the sections run with unity coefficients", 300,
         {{NothingNew(), {{300}}}}},
        {"low-pass over a few hundred samples", 5512,
         {{With({{CutOff, 60}, {HiRes, 100}, {LoRes, 30}, {Inertia, 0}}), {{256}, {256}, {88}}}}},
        {"high-pass over a few hundred samples", 5512,
         {{With({{Type, 1}, {CutOff, 150}, {HiRes, 120}, {LoRes, 30}, {Inertia, 0}}), {{256}, {344}}}}},
        {"the default values at full cutoff", 5512,
         {{With({{Type, 0}, {CutOff, 240}, {HiRes, 64}, {LoRes, 8}, {Inertia, 1}}), {{256}, {256}}}}},
        {"inertia 0: a new cutoff holds from the next sample", 300,
         {{With({{CutOff, 200}, {HiRes, 90}, {LoRes, 0}, {Inertia, 0}}), {{150}}},
          {With({{CutOff, 10}}), {{150}}}}},
        {"a glide across blocks of odd sizes ends on the target", 300,
         {{With({{CutOff, 230}, {HiRes, 100}, {LoRes, 20}, {Inertia, 0}}), {{64}}},
          {With({{Inertia, 2}}), {{64}}},
          {With({{CutOff, 20}}), oddBlocks},
          {NothingNew(), {{256}, {256}}}}},
        {"inertia and cutoff in one tick: the new inertia governs the glide", 200,
         {{With({{CutOff, 0}, {Inertia, 0}}), {{50}}},
          {With({{CutOff, 240}, {Inertia, 3}}), {{256}, {256}, {100}, {50}}}}},
        {"inertia 0 during a glide stops K where it is", 300,
         {{With({{CutOff, 240}, {Inertia, 4}}), {{100}}},
          {With({{CutOff, 0}}), {{256}, {44}}},
          {With({{Inertia, 0}}), {{256}, {256}}},
          {With({{Inertia, 5}}), {{256}}}}},
        {"a new cutoff mid-glide starts from where K is", 300,
         {{With({{CutOff, 0}, {Inertia, 0}}), {{20}}},
          {With({{CutOff, 240}, {Inertia, 2}}), {{256}, {44}}},
          {With({{CutOff, 100}, {Inertia, 1}}), {{256}, {256}}}}},
        {"modes 0, 1 and 2 keep the glide running", 300,
         {{With({{CutOff, 240}, {HiRes, 110}, {Inertia, 0}}), {{40}}},
          {With({{CutOff, 30}, {Inertia, 2}}), {{100, 1}, {77, 0}, {33, 2}, {256}, {256, 1}, {200}}}}},
        {"a glide that ends outside mode 3", 300,
         {{With({{CutOff, 240}, {Inertia, 1}}), {{256, 2}, {44, 0}}},
          {With({{CutOff, 40}}), {{200}, {256, 1}, {256}}}}},
        {"type switches on a running filter", 256,
         {{With({{Type, 1}, {CutOff, 100}, {HiRes, 128}, {LoRes, 128}, {Inertia, 0}}), b256},
          {With({{Type, 0}}), b256},
          {With({{Type, 1}, {HiRes, 0}, {LoRes, 0}}), b256}}},
        {"bytes out of range act as the nearest end of the range", 256,
         {{With({{Type, 7}, {CutOff, 254}, {HiRes, 200}, {LoRes, 254}, {Inertia, 0}}), b256},
          {With({{Type, 0}}), b256}}},
        {"no tick length: a cutoff under inertia holds at once", 0,
         {{With({{CutOff, 100}, {Inertia, 3}}), {{128}}}, {With({{CutOff, 10}}), {{128}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The signal is exactly as long as the case, so every block has input.
        const std::vector<float> input = TestSignal(TotalSamples(c.steps));
        const Rendered machine = RunMachine(library, MasterInfo{0, 0, 44100, c.samplesPerTick}, c.steps, input);
        const Rendered reference = RunReference(c.samplesPerTick, c.steps, input);
        // Return values are compared block by block: the reference gives true in mode 3 and,
        // outside it, only in mode 1.
        EXPECT_EQ(machine.results, reference.results);
        const long at = FirstDifference(machine.output, reference.output);
        // The index is clamped so that a match (-1) does not read before the start of the vectors.
        EXPECT_EQ(at, -1) << "machine " << machine.output[at < 0 ? 0 : at] << " reference "
                          << reference.output[at < 0 ? 0 : at];
        // ASSERT stops at the first non-finite sample instead of reporting every one.
        for (float y : machine.output) ASSERT_TRUE(std::isfinite(y));
    }
}

TEST_F(TwoPoleFilterTest, ModeResultsAndGlideTimeOutsideModeThree) {
    // A glide of 300 samples, the first 100 spent in mode `mode`: the mode-3 samples after
    // them are those of a glide 100 samples along, whatever the mode was.
    for (int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(mode);
        // Cutoff 0 under Inertia 0 sets K at once; then Inertia 1 at 300 samples per tick starts a
        // 300-sample glide towards 240.
        const std::vector<Step> steps = {{With({{CutOff, 0}, {Inertia, 0}}), {{10}}},
                                         {With({{CutOff, 240}, {Inertia, 1}}), {{100, mode}, {256}}}};
        const std::vector<float> input = TestSignal(366, 3);
        const Rendered run = RunMachine(library, MasterInfo{0, 0, 44100, 300}, steps, input);
        // Ten samples in mode 3, then the mode block, which returns true only in mode 1, then 256
        // samples in mode 3.
        EXPECT_EQ(run.results, (std::vector<bool>{true, mode == 1, true}));

        const Rendered reference = RunReference(300, steps, input);
        EXPECT_EQ(FirstDifference(run.output, reference.output), -1);

        // The same 256 samples through a machine that never saw the 100: its glide is 100
        // samples behind, so it must sound different.
        const std::vector<Step> skipped = {{With({{CutOff, 0}, {Inertia, 0}}), {{10}}},
                                           {With({{CutOff, 240}, {Inertia, 1}}), {{256}}}};
        // Input samples 10 to 109 are dropped, so the 256 filtered samples receive the same input,
        // 110 to 365, as in the first run.
        std::vector<float> shortened(input.begin(), input.begin() + 10);
        shortened.insert(shortened.end(), input.begin() + 110, input.end());
        const Rendered behind = RunMachine(library, MasterInfo{0, 0, 44100, 300}, skipped, shortened);
        const std::vector<float> tail(run.output.end() - 256, run.output.end());
        const std::vector<float> behindTail(behind.output.end() - 256, behind.output.end());
        // The filter sections saw the same ten samples in both runs, so a difference here comes
        // from where K stands in the glide.
        EXPECT_NE(FirstDifference(tail, behindTail), -1);
    }
}

TEST_F(TwoPoleFilterTest, TypeOneIgnoresLoResonance) {
    // The first tick sets LoRes to the given value and the second to 128 minus it: 0 then 128, 128
    // then 0, or 64 twice.
    auto steps = [](int loResonance) {
        return std::vector<Step>{
            {With({{Type, 1}, {CutOff, 180}, {HiRes, 100}, {LoRes, loResonance}, {Inertia, 0}}), {{256}, {256}}},
            {With({{LoRes, 128 - loResonance}}), {{256}}}};
    };
    const std::vector<float> input = TestSignal(768, 5);
    const MasterInfo master{0, 0, 44100, 768};
    const Rendered low = RunMachine(library, master, steps(0), input);
    // Type 1 output must not change with either setting.
    EXPECT_EQ(FirstDifference(low.output, RunMachine(library, master, steps(128), input).output), -1);
    EXPECT_EQ(FirstDifference(low.output, RunMachine(library, master, steps(64), input).output), -1);
}

TEST_F(TwoPoleFilterTest, OutputDoesNotDependOnHowTicksAreCutIntoBlocks) {
    // Each tick lasts 700 samples, so Inertia 1 or 2 maps to a glide of 700 or 1400 samples.
    constexpr int Tick = 700;
    const TickBytes ticks[] = {
        With({{CutOff, 30}, {HiRes, 110}, {LoRes, 40}, {Inertia, 1}}),  // glides from K = 1.0
        With({{CutOff, 200}}),
        With({{Type, 1}, {CutOff, 90}, {Inertia, 2}}),
        With({{Inertia, 0}}),
    };
    auto cut = [&](int size) {
        std::vector<Step> steps;
        for (const TickBytes& t : ticks) {
            Step s{t, {}};
            // Splits each 700-sample tick into blocks of `size`, with the last one shorter: a size
            // of 256 gives 256, 256 and 188.
            for (int left = Tick; left > 0; left -= size) s.blocks.push_back({std::min(size, left)});
            steps.push_back(s);
        }
        return steps;
    };
    const std::vector<float> input = TestSignal(4 * Tick, 7);
    const MasterInfo master{0, 0, 44100, Tick};
    const Rendered whole = RunMachine(library, master, cut(256), input);
    // Only the 256 cut is checked against the reference; every other cut must then match it sample
    // for sample.
    EXPECT_EQ(FirstDifference(whole.output, RunReference(Tick, cut(256), input).output), -1);
    // Sizes that do and do not divide 700, down to single samples.
    for (int size : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 16, 17, 31, 64, 100, 127, 128, 255}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(FirstDifference(RunMachine(library, master, cut(size), input).output, whole.output), -1);
    }
}

TEST_F(TwoPoleFilterTest, ValueTexts) {
    MasterInfo master = StandardMaster();
    TestHost host;
    RawMachine m(library, &master, &host);
    m.Init(nullptr);
    struct Text { int index, value; const char* text; };
    const Text texts[] = {
        {0, 0, "Lowpass"},  {0, 1, "Highpass"},
        {1, 240, "1000"},   {1, 0, "0"},          {1, 1, "4"},         {1, 120, "500"},  {1, 24, "100"},
        {2, 128, "100.0%"}, {2, 0, "0.0%"},       {2, 64, "50.0%"},    {3, 8, "6.2%"},   {3, 1, "0.8%"},
        {3, 128, "100.0%"}, {4, 0, "None"},       {4, 1, "1 Tick"},    {4, 2, "2 Ticks"},
        {4, 254, "254 Ticks"},
    };
    for (const Text& t : texts) {
        SCOPED_TRACE(std::to_string(t.index) + "/" + std::to_string(t.value));
        const char* shown = m.DescribeValue(t.index, t.value);
        ASSERT_NE(shown, nullptr);
        EXPECT_STREQ(shown, t.text);
    }
    // Indices outside 0 to 4 give no text.
    EXPECT_EQ(m.DescribeValue(5, 0), nullptr);
    EXPECT_EQ(m.DescribeValue(-1, 0), nullptr);

    // One 16-byte buffer for every machine of the library; extreme values stay inside it.
    RawMachine other(library, &master, &host);
    // Slot 14 is called for Inertia 3 on m, then for HiRes 1 on another machine: the second call
    // returns the same pointer, and its text replaces the first one's.
    const char* first = m.DescribeValue(4, 3);
    EXPECT_EQ(other.DescribeValue(2, 1), first);
    EXPECT_STREQ(first, "0.8%");
    // Extreme values for indices 1 to 4 still fit in 16 bytes, terminator included.
    for (int index = 1; index < 5; ++index)
        for (int value : {INT32_MIN, INT32_MAX}) EXPECT_LT(std::strlen(m.DescribeValue(index, value)), 16u);
}

TEST_F(TwoPoleFilterTest, AboutBox) {
    MasterInfo master = StandardMaster();
    TestHost host;
    RawMachine m(library, &master, &host);
    m.Init(nullptr);

    std::vector<ShownBox> shown;
    {
        // While capture lives, boxes are recorded instead of shown.
        MessageBoxCapture capture;
        m.Command(0);
        m.Command(1);
        m.Command(-1);
        shown = capture.boxes;
    }

    ASSERT_EQ(shown.size(), 1u) << "only entry 0 shows the box";
    EXPECT_EQ(shown[0].owner, nullptr);
    EXPECT_EQ(shown[0].caption, "About 2p Filter");
    EXPECT_EQ(shown[0].type, 0x40u) << "MB_OK with the information icon";
    // rfind at position 0 is a prefix test: the text opens with the name and a blank line, and
    // more follows.
    EXPECT_EQ(shown[0].text.rfind("Pellam's 2p Filter\n\n", 0), 0u) << shown[0].text;
    EXPECT_GT(shown[0].text.size(), std::strlen("Pellam's 2p Filter\n\n"));
    EXPECT_TRUE(host.shownTexts.empty()) << "the about box does not go through ShowText";

    // With no capture in place, the same command prints the caption and then the text to stderr.
    testing::internal::CaptureStderr();
    m.Command(0);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed.rfind("About 2p Filter\nPellam's 2p Filter\n\n", 0), 0u) << printed;
}

TEST_F(TwoPoleFilterTest, GlideLandsExactlyOnTheTarget) {
    // Silence leaves the sections at rest, so after a glide over silence the machine must
    // sound exactly like one that jumped to the same cutoff: any rounding left in K would
    // show in a long resonant run.
    constexpr int Tick = 1000;
    const MasterInfo master{0, 0, 44100, Tick};
    // Both lists add up to 2000 samples, exactly Inertia 2 at 1000 samples per tick, so the glide
    // finishes at the end of the tick; the second list mixes modes 0, 1 and 2 into it.
    const std::vector<Block> overSilence[] = {
        {{7}, {129}, {1}, {255}, {100}, {31}, {256}, {221}, {256}, {256}, {256}, {232}},
        {{100, 1}, {77, 0}, {256, 2}, {33}, {256, 1}, {256}, {22}, {256, 0}, {256}, {256}, {232}},
    };
    for (int target : {13, 117, 240}) {
        for (const auto& blocks : overSilence) {
            SCOPED_TRACE(target);
            // HiRes 128, the top of its range, maps to 1 - 0.995 = 0.005 in the reference.
            const TickBytes sound = With({{HiRes, 128}, {LoRes, 100}});
            // Starts from a different cutoff, 200 minus half the target: 194, 142 or 80.
            const std::vector<Step> glided = {
                {With({{CutOff, 200 - target / 2}, {Inertia, 0}}), {{5}}},
                {With({{CutOff, target}, {Inertia, 2}}), blocks},
                {sound, {{5}}}};
            // The same cutoff without a glide, then the same blocks with nothing new, so both runs
            // process identical block sequences.
            const std::vector<Step> jumped = {
                {With({{CutOff, target}, {Inertia, 0}}), {{5}}},
                {NothingNew(), blocks},
                {sound, {{5}}}};
            // Zeros over the 5 + 2000 + 5 samples of the first three steps keep the sections at
            // rest.
            std::vector<float> input(TotalSamples(glided), 0.0f);
            const double k = 0.06 + target * 0.003916666666666666;
            const double angle = k * k;  // near the first section's resonance
            for (int i = 0; i < 60000; ++i) input.push_back(static_cast<float>(30000.0 * std::sin(angle * i)));
            std::vector<Step> tail = {{NothingNew(), {}}};
            // 60000 samples in 240 blocks of 250.
            for (int i = 0; i < 60000; i += 250) tail[0].blocks.push_back({250});
            auto a = glided, b = jumped;
            a.insert(a.end(), tail.begin(), tail.end());
            b.insert(b.end(), tail.begin(), tail.end());
            EXPECT_EQ(FirstDifference(RunMachine(library, master, a, input).output,
                                      RunMachine(library, master, b, input).output),
                      -1);
        }
    }
}
