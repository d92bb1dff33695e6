// The chained attack-sustain-release envelopes (modes 2 to 5), sample for sample against
// the reference in envelope_reference.h, in several block sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "envelope_reference.h"
#include "protection_rig.h"
#include "test_signal.h"

using namespace quinbey::test;

namespace {

// Raw settings of one track; times in samples.
struct TrackSetup {
    // threshold, maxDelta and level are raw words as the host sends them. ReferenceTracks turns
    // them into floats, and maxDelta goes through the threshold law.
    int threshold, maxDelta, level;
    // Configure casts these to int and pairs each one with UnitSamples, so the machine takes them
    // as plain sample counts.
    uint32_t attack, sustain, release;
};

// The raw-word laws, from the parameter descriptions: linear up to 0x8000, then steeper.
float ThresholdOf(int raw) { return float(raw <= 32768 ? raw : raw * 4 - 0x18000); }
// Worked values for both laws: LevelOf(65534) = 524272 - 229376 = 294896, the top level, and
// LevelOf(32769) = 32776, so above the knee each raw step is worth eight. ThresholdOf(40960) =
// 163840 - 98304 = 65536, and ThresholdOf(65534) = 163832.
float LevelOf(int raw) { return float(raw <= 32768 ? raw : raw * 8 - 0x38000); }

// Sends everything in a single tick: the global Mode, then nine values per track, each tagged with
// its track index t. All stage units are forced to samples so the lengths line up with the
// reference.
void Configure(ProtectionRig& rig, int mode, const std::vector<TrackSetup>& setups) {
    std::vector<Value> values{{Mode, mode}};
    for (int t = 0; t < int(setups.size()); ++t) {
        const TrackSetup& s = setups[size_t(t)];
        values.insert(values.end(), {{Threshold, s.threshold, t}, {MaxDelta, s.maxDelta, t},
                                     {Level, s.level, t}, {Attack, int(s.attack), t},
                                     {Sustain, int(s.sustain), t}, {Release, int(s.release), t},
                                     {AttackUnit, UnitSamples, t}, {SustainUnit, UnitSamples, t},
                                     {ReleaseUnit, UnitSamples, t}});
    }
    // Tick clears every value first, so any parameter not listed here arrives as "no value" and
    // keeps its current setting.
    rig.Tick(values);
}

// Builds the reference tracks from the same raw settings through the same laws. A machine that
// converted a word differently would then show up as a sample mismatch.
std::vector<ReferenceTrack> ReferenceTracks(const std::vector<TrackSetup>& setups) {
    std::vector<ReferenceTrack> tracks;
    for (const TrackSetup& s : setups) {
        ReferenceTrack r;
        r.threshold = ThresholdOf(s.threshold);
        // Max delta uses the threshold law, so raw 40960 becomes 65536 and 65534 becomes 163832.
        // These are the numbers the Max Delta value texts print.
        r.maxDelta = ThresholdOf(s.maxDelta);
        r.level = LevelOf(s.level);
        r.attack = s.attack;
        r.sustain = s.sustain;
        r.release = s.release;
        tracks.push_back(r);
    }
    return tracks;
}

// A deterministic signal of quiet noise with a loud spike every `every` samples.
std::vector<float> Spiky(size_t n, size_t every) {
    // A fixed seed gives every run and every block size the same samples.
    std::vector<float> v = Noise(n, 8192.0f, 12345);
    // Spikes fall at every/2 and then every `every` samples after it. When i/every is odd the
    // spike is positive, otherwise negative, and adding i makes each spike bigger than the last.
    // With every = 97, sample 48 becomes -45048 and sample 145 becomes 40145.
    for (size_t i = every / 2; i < n; i += every) v[i] = (i / every) % 2 ? 40000.0f + float(i) : -45000.0f - float(i);
    return v;
}

// One table row: a mode, the raw settings of each track, the main input and an optional aux
// signal. An empty aux marks an unkeyed case.
struct EnvelopeCase {
    const char* name;
    int mode;
    std::vector<TrackSetup> tracks;
    std::vector<float> input;
    std::vector<float> aux;  // fed to channel 3 in the keyed modes
};

// The same channel number goes to StartKeyed, which writes it into the saved state, and to Run,
// which feeds it. That keeps binding and feeding on one channel.
constexpr int AuxChannel = 3;

}  // namespace

// Each case is checked against ReferenceChain at four block sizes. Blocks of 1 and 7 make triggers
// and stage ends straddle Process calls, and 100 and 256 split the longer signals at yet other
// points.
TEST(Envelope, MatchesTheReferenceInEveryBlockSize) {
    const std::vector<float> quiet = Constant(40, 1000.0f);
    const std::vector<EnvelopeCase> cases = {
        {"idle through attack, sustain and release back to unity", 2,
         {{32768, 40960, 16384, 4, 3, 5}}, With(quiet, {{0, 40000.0f}}), {}},
        {"a louder sample during the attack re-aims the ramp", 2,
         {{32768, 40960, 16384, 6, 2, 3}}, With(quiet, {{0, 40000.0f}, {2, -50000.0f}}), {}},
        {"a softer sample during the attack does not retrigger", 2,
         {{32768, 40960, 16384, 6, 2, 3}}, With(quiet, {{0, 40000.0f}, {2, 35000.0f}}), {}},
        {"any loud sample retriggers during the release, from the current gain", 2,
         {{32768, 40960, 8192, 2, 2, 8}}, With(quiet, {{0, 40000.0f}, {6, 35000.0f}}), {}},
        {"zero-length stages pass within one sample", 2,
         {{32768, 40960, 16384, 0, 0, 0}}, With(quiet, {{0, 40000.0f}, {3, 50000.0f}}), {}},
        {"zero attack jumps to level over peak, zero release jumps back", 2,
         {{32768, 40960, 16384, 0, 3, 0}}, With(quiet, {{0, 40000.0f}}), {}},
        {"zero sustain goes from attack straight to release", 2,
         {{32768, 40960, 16384, 3, 0, 2}}, With(quiet, {{0, 40000.0f}}), {}},
        {"a jump beyond max delta triggers below the threshold", 2,
         {{65534, 16384, 4096, 2, 2, 2}}, With(quiet, {{5, 20000.0f}, {6, -1000.0f}}), {}},
        {"peaks below 1.0 aim the gain as a peak of 1.0 does", 2,
         {{0, 65534, 16384, 4, 3, 5}}, With(Constant(40, 0.25f), {{0, 1e-30f}, {20, 1e-20f}}), {}},
        {"level above full scale uses the steeper law", 5,
         {{32768, 40960, 40000, 2, 3, 2}}, With(quiet, {{0, 40000.0f}}), {}},
        {"two chained tracks: the second sees the first one's output", 2,
         {{32768, 65534, 16384, 2, 4, 3}, {8000, 65534, 4000, 3, 2, 2}},
         With(quiet, {{0, 40000.0f}, {1, 30000.0f}, {2, 20000.0f}, {3, 12000.0f}, {12, 9000.0f}}), {}},
        {"five tracks over a long spiky signal", 5,
         {{32768, 65534, 16384, 17, 40, 23}, {20000, 65534, 8000, 5, 9, 31}, {12000, 40960, 30000, 0, 12, 7},
          {30000, 20000, 20000, 3, 0, 0}, {9000, 65534, 9000, 64, 64, 64}},
         Spiky(1500, 97), {}},
        {"mode 3 keys the first track on the aux channel", 3,
         {{32768, 65534, 16384, 3, 4, 5}, {4000, 65534, 2000, 2, 2, 2}},
         Constant(60, 5000.0f), With(Constant(60, 0.0f), {{2, 40000.0f}, {30, -41000.0f}})},
        {"mode 4 keys the same way without analysing", 4,
         {{32768, 65534, 16384, 3, 4, 5}}, Spiky(600, 50), With(Constant(600, 0.0f), {{100, 40000.0f}, {400, 60000.0f}})},
    };
    for (const EnvelopeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected output is computed once per case and shared by every block size, so the
        // machine's output must not depend on how the input is split.
        std::vector<ReferenceTrack> reference = ReferenceTracks(c.tracks);
        const bool keyed = !c.aux.empty();
        // nullptr marks an unkeyed case for the reference.
        const std::vector<float> expected = ReferenceChain(reference, c.input, keyed ? &c.aux : nullptr);
        for (int block : {256, 1, 7, 100}) {
            SCOPED_TRACE(block);
            // A fresh rig for each block size, so no envelope state carries over between runs.
            ProtectionRig rig;
            // Keyed cases bind the aux channel through saved state {1, channel, 0, 0, 0} before
            // the track count is set.
            if (keyed)
                rig.StartKeyed(int(c.tracks.size()), AuxChannel);
            else
                rig.Start(int(c.tracks.size()));
            Configure(rig, c.mode, c.tracks);
            // An aux channel of -1 tells Run not to feed the bus at all.
            const std::vector<float> out = rig.Run(c.input, block, keyed ? AuxChannel : -1, c.aux);
            ASSERT_EQ(out.size(), expected.size());
            // Exact float equality: the machine must match the reference bit for bit, not just
            // closely. ASSERT stops at the first differing sample.
            for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], expected[i]) << "sample " << i;
        }
    }
}

TEST(Envelope, StagesFollowTheirLengthsAndEndAtExactlyUnity) {
    // Attack 4, sustain 3, release 5 samples; level 16384 against a peak of 40000.
    ProtectionRig rig;
    rig.Start();
    Configure(rig, 2, {{32768, 40960, 16384, 4, 3, 5}});
    const std::vector<float> in = With(Constant(20, 1000.0f), {{0, 40000.0f}});
    const std::vector<float> out = rig.Run(in);

    // The sustain gain is level over peak: 16384 / 40000 = 0.4096.
    const double target = 16384.0 / 40000.0;
    // The attack moves from gain 1.0 to the target in four equal steps of (0.4096 - 1) / 4 =
    // -0.1476.
    const double attackStep = (target - 1.0) / 4;
    // The release climbs back in five steps of (1 - 0.4096) / 5 = 0.11808.
    const double releaseStep = (1.0 - target) / 5;
    for (int k = 0; k < 4; ++k)  // the triggering sample is the attack's first
        EXPECT_NEAR(out[size_t(k)], (1.0 + (k + 1) * attackStep) * in[size_t(k)], 1e-3) << k;
    // Samples 4 to 6 are the three sustain samples, each exactly at the target gain.
    for (int k = 4; k < 7; ++k) EXPECT_EQ(out[size_t(k)], float(target * 1000.0)) << k;
    for (int k = 7; k < 12; ++k)
        EXPECT_NEAR(out[size_t(k)], (target + (k - 6) * releaseStep) * 1000.0, 1e-4) << k;
    for (int k = 12; k < 20; ++k) EXPECT_EQ(out[size_t(k)], 1000.0f) << "back at exactly 1.0, sample " << k;
}

// A jump past Max Delta onto a near-silent sample triggers with a peak of 1e-35. Scaled to
// Level, that peak would set a gain of 1.6e39 and the ordinary samples after it would come out
// as inf; a peak below 1.0 (the smallest nonzero Threshold) aims the gain as 1.0 does.
TEST(Envelope, ATinyTriggeringPeakScalesAsAPeakOfOne) {
    ProtectionRig rig;
    rig.Start();
    Configure(rig, 5, {{32768, 1000, 16384, 0, 4, 0}});  // jumps above 1000 trigger; level 16384
    const float tiny = 1e-35f;
    // The steps of 900 stay under max delta ThresholdOf(1000) = 1000. The drop of 4500 onto the
    // tiny sample exceeds it and triggers even though that sample's magnitude is tiny.
    const std::vector<float> in = {900, 1800, 2700, 3600, 4500, tiny, 800, 1500, 2200, 2900, 3600};
    // Sustain 4 counts the triggering sample. Samples 5 to 8 run at gain 16384, and the zero
    // release brings unity back at sample 9.
    const std::vector<float> expected = {900, 1800, 2700, 3600, 4500, 16384 * tiny,  // the jump of 4500 triggers
                                         800 * 16384.0f, 1500 * 16384.0f, 2200 * 16384.0f,  // sustain
                                         2900, 3600};  // zero release: unity again
    EXPECT_EQ(rig.Run(in), expected);
}

TEST(Envelope, WithoutTriggerEverySampleIsBitExact) {
    // Each mode uses five tracks with settings untouched apart from Mode, and the input must come
    // out unchanged.
    for (int mode : {2, 3, 4, 5}) {
        SCOPED_TRACE(mode);
        ProtectionRig rig;
        rig.Start(5);
        rig.Tick({{Mode, mode}});
        std::vector<float> in(700);
        for (size_t i = 0; i < in.size(); ++i) in[i] = 30000.0f * std::sin(float(i) * 0.001f) + 0.123f;
        // The sine rises smoothly to about 30000·sin(0.7) ≈ 19300, with steps of at most 30. The
        // +0.123 keeps fractional bits, so any gain other than exactly 1.0 would show.
        EXPECT_EQ(rig.Run(in, 64), in);
    }
}

// No aux channel is bound here because Start gets no saved state. In modes 3 and 4 the output must
// then equal the unkeyed reference.
TEST(Envelope, AuxModesWithoutChannelKeyOnTheInput) {
    const std::vector<TrackSetup> setups = {{32768, 65534, 16384, 5, 6, 7}, {9000, 65534, 4000, 2, 3, 4}};
    const std::vector<float> in = Spiky(400, 60);
    for (int mode : {3, 4}) {
        SCOPED_TRACE(mode);
        std::vector<ReferenceTrack> reference = ReferenceTracks(setups);
        ProtectionRig rig;
        rig.Start(2);
        Configure(rig, mode, setups);
        EXPECT_EQ(rig.Run(in, 32), ReferenceChain(reference, in));
    }
}

// WorkInput calls leave the samples alone but advance every track's stage counter by the block
// length.
TEST(Envelope, WorkModeInputOnlyAdvancesEveryTracksCounter) {
    const std::vector<TrackSetup> setups = {{32768, 65534, 16384, 10, 5, 5}, {100, 65534, 50, 30, 5, 5}};
    std::vector<ReferenceTrack> reference = ReferenceTracks(setups);
    ProtectionRig rig;
    rig.Start(2);
    Configure(rig, 2, setups);

    // 40000 starts track 0's 10-sample attack, and the head stops three samples into it.
    const std::vector<float> head = {40000.0f, 1000.0f, 1000.0f};
    const std::vector<float> tail = Constant(40, 1000.0f);
    EXPECT_EQ(rig.Run(head), ReferenceChain(reference, head));

    std::vector<float> untouched = Constant(20, 777.0f);
    // WorkInput returns true but writes nothing back into the buffer.
    EXPECT_TRUE(rig.machine.Process(untouched.data(), 20, WorkInput));
    EXPECT_EQ(untouched, Constant(20, 777.0f)) << "no output wanted: samples stay";
    // The reference has no work-mode call, so each track's count is advanced by hand to match the
    // 20 skipped samples.
    for (ReferenceTrack& t : reference) t.count += 20;

    const std::vector<float> out = rig.Run(tail);
    EXPECT_EQ(out, ReferenceChain(reference, tail));
}

// After 3 of the 10 attack samples, skipping 20 pushes the counter to 23, past the attack's end.
TEST(Envelope, AnOverrunStageEndsAtTheNextSampleAndTheNextStartsFromItsBeginning) {
    ProtectionRig rig;
    rig.Start();
    Configure(rig, 2, {{32768, 65534, 16384, 10, 5, 5}});
    rig.Run({40000.0f, 1000.0f, 1000.0f});  // 3 of the 10 attack samples
    float skipped[20] = {};
    // Work mode WorkInput only advances the counters; these samples are never changed.
    rig.machine.Process(skipped, 20, WorkInput);
    const std::vector<float> out = rig.Run(Constant(7, 1000.0f));
    // The sustained output is 0.4096 × 1000 = 409.6.
    const float sustained = float(16384.0 / 40000.0 * 1000.0);
    // The first sample after the skip already sits at the sustain gain. The overrun attack ends
    // there, and sustain counts its full five samples from that point. The last two entries are
    // the output's own values, so they are checked only by the next line.
    EXPECT_EQ(out, (std::vector<float>{sustained, sustained, sustained, sustained, sustained,
                                       out[5], out[6]}));
    EXPECT_GT(out[5], sustained) << "five sustain samples, then the release rises";
}

TEST(Envelope, StageLengthsBeyond32BitsSaturate) {
    // 3 seconds at 2e9 samples per second is 6e9 samples: the attack lasts 0xFFFFFFFF samples
    // instead of wrapping to 1705032704, which shows in the first step of the ramp.
    ProtectionRig rig(MasterInfo{0, 0, 2000000000, 100});
    rig.Start();
    // Threshold 0 with a raw level of 65534 (294896 by LevelOf), and an attack of 3 seconds at 2e9
    // samples per second.
    rig.Tick({{Mode, 5}, {Threshold, 0}, {Level, 65534}, {Attack, 3}, {AttackUnit, UnitSeconds}});
    const float tiny = 1e-30f;
    const std::vector<float> out = rig.Run({tiny, tiny});

    // Runs the reference over the same two samples, changing only the attack length. The step size
    // depends on that length, so the first two outputs tell the two lengths apart.
    auto firstTwo = [&](uint32_t attack) {
        ReferenceTrack r;
        r.threshold = 0.0f;
        // 294896 is LevelOf(65534).
        r.level = 294896.0f;
        r.attack = attack;
        r.sustain = 1;  // not reached
        r.release = 1;
        std::vector<ReferenceTrack> tracks{r};
        return ReferenceChain(tracks, {tiny, tiny});
    };
    EXPECT_EQ(out, firstTwo(0xFFFFFFFFu));
    // 1705032704 is 6e9 minus 2^32, the length a plain 32-bit wrap would give.
    EXPECT_NE(out, firstTwo(1705032704u)) << "the case tells saturation from wrapping";
}

TEST(Envelope, ANewTimeResizesTheRunningStageAtTheTick) {
    // Attack 2, sustain 10, release 6; a tick in the middle brings a new length for one stage.
    struct Case {
        const char* name;
        int parameter;
        size_t before;  // samples processed before the tick
        // The new length in samples; the units stay as Configure set them.
        uint32_t value;
    };
    const Case cases[] = {
        {"shorter sustain while sustaining", Sustain, 5, 4},
        {"sustain already past its new end", Sustain, 8, 2},
        {"longer release while releasing", Release, 14, 12},
        {"a sustain change while releasing waits for the next trigger", Sustain, 14, 1},
    };
    const TrackSetup setup{32768, 65534, 16384, 2, 10, 6};
    // With attack 2, sustain 10 and release 6, the stages cover samples 0-1, 2-11 and 12-17. The
    // spike at 30 retriggers after any release here has ended, the longest ending at 23, so it
    // picks up the stored times.
    const std::vector<float> in = With(Constant(40, 1000.0f), {{0, 40000.0f}, {30, 40000.0f}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ReferenceTrack> reference = ReferenceTracks({setup});
        ProtectionRig rig;
        rig.Start();
        Configure(rig, 2, {setup});
        // Iterator offsets are signed, hence the long cast.
        const std::vector<float> head(in.begin(), in.begin() + long(c.before));
        const std::vector<float> tail(in.begin() + long(c.before), in.end());
        EXPECT_EQ(rig.Run(head), ReferenceChain(reference, head));

        // Only the changed time is sent; everything else arrives as "no value".
        rig.Tick({{c.parameter, int(c.value)}});
        ReferenceTrack& r = reference[0];
        (c.parameter == Sustain ? r.sustain : r.release) = c.value;
        // Only the stage that is running gets its length replaced: Holding pairs with Sustain and
        // Falling with Release. A sustain already past its new end is left to the machine, and the
        // reference must agree with it.
        if ((c.parameter == Sustain && r.phase == ReferenceTrack::Holding) ||
            (c.parameter == Release && r.phase == ReferenceTrack::Falling))
            r.length = c.value;
        EXPECT_EQ(rig.Run(tail), ReferenceChain(reference, tail));
    }
}
