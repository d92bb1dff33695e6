// Quinbey protection through raw table positions: descriptor, saved state, per-tick values
// and their laws, work modes, clip protection, value texts and commands.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "channel_chooser.h"
#include "contract/value_block.h"
#include "descriptor_checks.h"
#include "object_checks.h"
#include "protection_rig.h"

using namespace quinbey::test;

namespace {

// The report's lines that contain `needle`.
std::vector<std::string> LinesWith(const std::string& text, const std::string& needle) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline strips the newlines. Lines keep their report order, which lets the tests tell the
    // input block (first) from the output block (second).
    for (std::string line; std::getline(in, line);)
        if (line.find(needle) != std::string::npos) lines.push_back(line);
    return lines;
}

// Version byte 1 followed by channel bytes 0xFF: this is what an unbound machine saves, and the
// cases below load it as channel -1.
const std::vector<uint8_t> NoChannelSaved = {1, 0xFF, 0xFF, 0xFF, 0xFF};

}  // namespace

TEST(ProtectionDescriptor, RecordAndParametersAsTheHostReadsThem) {
    MachineLibrary library("protection");
    const MachineInfo& info = library.info();
    // An effect of interface version 14 (the record has the reserved pointer) with one to five
    // tracks, one global and nine track parameters.
    ExpectHeader(info, {{2, 14, 0, 1, 5, 1, 9}, 0, "Quinbey protection", "qb.prot", "Rasmund",
                        "Show analysis\nReset analysis\nSet AuxChannel\nAbout"});
    // In each row the last four numbers are minimum, maximum, no-value and default. Mode's default
    // of 1 is why an untouched rig analyses and protects.
    ExpectParameters(info, {
        {2, "Mode", "Modes: 0 Analyse, 1 Ana + Prot, 2 Ana + ASR, 3 Ana + AuxbusASR, 4 ASR, 5 AuxbusASR, 6 Prot", 0, 6, 255, 1},
        {3, "Threshold", "Threshold: 0db=0x8000(32768), +14db=0xFFFE(65534)", 0, 65534, 65535, 32768},
        {3, "Max Delta", "Max difference: 100%=0xA000(40960), 249%=0xFFFE(65534)", 0, 65534, 65535, 40960},
        {3, "Level", "Sustain level: 0dB=0x8000(32768), +19.1dB=0xFFFE(65534)", 0, 65534, 65535, 0},
        {3, "Attack", "Attack time in units", 0, 65534, 65535, 1},
        {3, "Sustain", "Sustain time in units", 0, 65534, 65535, 8},
        {3, "Release", "Release time in units", 0, 65534, 65535, 1},
        {2, "Attack Unit", "Attack Unit: 0=tick (default), 1 ticks/256, 2 samples, 3=ms, 4=seconds", 0, 4, 255, 0},
        {2, "Sustain Unit", "Sustain Unit:0=tick (default), 1 ticks/256, 2 samples, 3=ms, 4=seconds", 0, 4, 255, 0},
        {2, "Release Unit", "Release Unit: 0=tick (default), 1 ticks/256, 2 samples, 3=ms, 4=seconds", 0, 4, 255, 0},
    });
    EXPECT_EQ(GlobalBlockSize(info), 1u);
    // 15 bytes per track. The header test below finds the Mode byte at 5 × 15 = 75 bytes after the
    // track records.
    EXPECT_EQ(TrackRecordSize(info), 15u);
}

TEST(ProtectionMachine, HeaderPointsAtTheMachinesOwnBlocks) {
    ProtectionRig rig;
    void* obj = rig.machine.object();
    auto* tracks = static_cast<uint8_t*>(ObjectWord(obj, 2));
    // The globals follow the records for all five possible tracks, so their offset is fixed by the
    // maximum track count, not the current one.
    EXPECT_EQ(static_cast<uint8_t*>(ObjectWord(obj, 1)), tracks + 75) << "Mode byte right after 5 x 15 bytes";
    EXPECT_GT(static_cast<void*>(tracks), obj);
    EXPECT_EQ(ObjectWord(obj, 3), nullptr);
    // Words 4 and 5 must be the exact master info and host objects the rig passed to the machine.
    EXPECT_EQ(ObjectWord(obj, 4), &rig.master);
    EXPECT_EQ(ObjectWord(obj, 5), &rig.ownHost);
    ExpectDefaultSlots(obj, {4, 5, 7, 10, 11, 12, 13, 15, 16, 17, 18});
}

TEST(ProtectionSavedState, FiveBytesVersionOneAndTheAuxChannel) {
    struct Case {
        const char* name;
        std::vector<uint8_t> saved;  // empty: Init(null)
        int bindings;
        std::vector<uint8_t> savedAgain;
        // How many bytes Init consumed from the saved state.
        size_t bytesRead;
    };
    const std::vector<Case> cases = {
        {"no saved state", {}, 0, NoChannelSaved, 0},
        {"channel 3 reconnects", {1, 3, 0, 0, 0}, 1, {1, 3, 0, 0, 0}, 5},
        {"channel 12 reconnects", {1, 12, 0, 0, 0}, 1, {1, 12, 0, 0, 0}, 5},
        {"channel -1 makes no binding", NoChannelSaved, 0, NoChannelSaved, 5},
        {"a wrong version starts unconnected and reads no further", {2, 3, 0, 0, 0}, 0, NoChannelSaved, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The object address is kept outside the block so bindings can still be counted after the
        // rig is destroyed.
        void* object;
        {
            ProtectionRig rig;
            object = rig.machine.object();
            if (c.saved.empty()) {
                rig.machine.Init(nullptr);
            } else {
                BufferDataInput in(c.saved);
                rig.machine.Init(&in);
                // A wrong version byte stops reading after one byte, leaving the other four
                // unread.
                EXPECT_EQ(in.position(), c.bytesRead);
            }
            EXPECT_EQ(AB_BindingCount(object), c.bindings);
            // Save always writes five bytes. Without a binding it writes NoChannelSaved, whatever
            // state was loaded.
            EXPECT_EQ(rig.Saved(), c.savedAgain);
        }
        EXPECT_EQ(AB_BindingCount(object), 0) << "destruction ends every binding";
    }
}

TEST(ProtectionSavedState, ADroppedChannelIsClearedInsideTheExclusiveBracket) {
    ProtectionRig rig;
    // Bound to channel 9 through saved state.
    rig.StartKeyed(1, 9);
    // Dropping the bound channel must clear it inside exactly one begin/end exclusive pair on the
    // host, with the depth back at 0 afterwards.
    AB_DropChannel(9);
    EXPECT_EQ(rig.ownHost.beginCount, 1);
    EXPECT_EQ(rig.ownHost.endCount, 1);
    EXPECT_EQ(rig.ownHost.exclusiveDepth, 0);
    EXPECT_EQ(rig.Saved(), NoChannelSaved);
    EXPECT_EQ(AB_BindingCount(rig.machine.object()), 0);
}

TEST(ProtectionWorkModes, OnlyModeThreeProcesses) {
    ProtectionRig rig;
    rig.Start();
    const std::vector<float> loud = {40000.0f, 5.0f, -40000.0f};
    for (int mode : {0, 2}) {
        std::vector<float> s = loud;
        // Work modes 0 and 2 return false and leave the buffer as it was.
        EXPECT_FALSE(rig.machine.Process(s.data(), 3, mode));
        EXPECT_EQ(s, loud);
    }
    std::vector<float> s = loud;
    EXPECT_TRUE(rig.machine.Process(s.data(), 3, WorkInput));
    EXPECT_EQ(s, loud);
    // A zero-length WorkInputOutput call still returns true. The report then shows that nothing
    // was analysed, since no samples went through WorkInputOutput.
    EXPECT_TRUE(rig.machine.Process(s.data(), 0, WorkInputOutput));
    EXPECT_EQ(rig.Report(), "No sound analysed.\n") << "no statistics outside mode 3";
}

// Mode 1 with threshold 32768 and an attack of 4 samples.
TEST(Protection, MutesTheTriggeringSampleAndTheAttackLengthAfterIt) {
    struct Case {
        const char* name;
        int attack;
        std::vector<float> in, out;
    };
    // The mute covers the trigger sample and the attack length minus one after it. A second
    // trigger inside the stretch starts a new full count from itself, so case two mutes samples 0
    // to 6. Magnitude must exceed the threshold strictly, and attack 0 mutes not even the trigger
    // sample.
    const std::vector<Case> cases = {
        {"40000 and the three after it are muted, the fifth passes", 4,
         {40000, -100, -200, -300, -400, -500}, {0, 0, 0, 0, -400, -500}},
        {"a trigger inside the muted stretch restarts the count", 4,
         {40000, 1, 2, -35000, 4, 5, 6, 7, 8}, {0, 0, 0, 0, 0, 0, 0, 7, 8}},
        {"negative samples trigger by magnitude", 2, {-32769, 1, 2}, {0, 0, 2}},
        {"the threshold itself passes", 4, {32768, -32768, 1}, {32768, -32768, 1}},
        {"attack length 0 mutes nothing", 0, {40000, 50000, 3}, {40000, 50000, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A block size of 1 makes the mute count carry across calls.
        for (int block : {256, 1}) {
            ProtectionRig rig;
            rig.Start();
            rig.Tick({{Mode, 1}, {Threshold, 32768}, {Attack, c.attack}, {AttackUnit, UnitSamples}});
            EXPECT_EQ(rig.Run(c.in, block), c.out);
        }
    }
}

TEST(Protection, StatisticsRecordTheInputAndTheMutedOutput) {
    ProtectionRig rig;
    rig.Start();
    rig.Tick({{Mode, 1}, {Threshold, 32768}, {Attack, 4}, {AttackUnit, UnitSamples}});
    rig.Run({40000, -100, -200, -300, -400, -500});
    const std::string report = rig.Report();
    // dB is measured against 32768: 20·log10(40000/32768) = 1.7. The output maximum is 0 because
    // every positive sample was muted.
    EXPECT_EQ(LinesWith(report, "Max sample"),
              (std::vector<std::string>{"   Max sample: +40000.0 (1.7dB) *** Possible clipping ***",
                                        "   Max sample: +0.0 (0.0dB)"}));
    // -500 came after the mute, so it is the minimum of both the input and the output:
    // 20·log10(500/32768) = -36.3 dB.
    EXPECT_EQ(LinesWith(report, "Min sample"),
              (std::vector<std::string>{"   Min sample: -500.0 (-36.3dB)", "   Min sample: -500.0 (-36.3dB)"}));
    EXPECT_NE(report.find("collected 6 samples"), std::string::npos);
}

TEST(Protection, ModeSixSumsTheOutputOnly) {
    ProtectionRig rig;
    rig.Start();
    // Mode still has its default of 1, so these 100 zeros are analysed.
    rig.Run(Constant(100, 0.0f));  // mode 1: 100 samples analysed, output extremes 0
    rig.Tick({{Mode, 6}, {Threshold, 32768}, {Attack, 2}, {AttackUnit, UnitSamples}});
    // Attack 2 mutes the 40000 and the 60 after it.
    EXPECT_EQ(rig.Run({40000, 60, 50, 50}), (std::vector<float>{0, 0, 50, 50}));
    const std::string report = rig.Report();
    // Mode 6 adds nothing to the input statistics, so the count stays at 100.
    EXPECT_NE(report.find("collected 100 samples"), std::string::npos) << report;
    // Output DC is the output sum of 100 divided by the 100 collected samples, giving 1.0.
    // 20·log10(1/32768) = -90.3 dB.
    EXPECT_EQ(LinesWith(report, "DC Offset"),
              (std::vector<std::string>{"   DC Offset: 0.0 (0.0dB)", "   DC Offset: 1.0 (-90.3dB)"}));
    EXPECT_EQ(LinesWith(report, "Max sample")[1], "   Max sample: +0.0 (0.0dB)");
}

TEST(Protection, ModeValuesEndAStretchOnlyWhileProtecting) {
    // A 40000 starts a 10-sample stage (a mute in modes 1 and 6, an attack in mode 2); after
    // three samples a tick brings `send` (255: no value) and protection carries on.
    struct Case {
        const char* name;
        int from, send;
        bool stillMuted;
    };
    const std::vector<Case> cases = {
        {"the same value in mode 1 resets", 1, 1, false},
        {"the same value in mode 6 resets", 6, 6, false},
        {"mode 6 to mode 1 resets", 6, 1, false},
        {"no value keeps the stretch", 1, 255, true},
        {"entering mode 1 resets nothing: the running attack mutes", 2, 1, true},
        {"entering mode 6 resets nothing", 2, 6, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProtectionRig rig;
        rig.Start();
        // Level only matters for the mode 2 attack.
        rig.Tick({{Mode, c.from}, {Threshold, 32768}, {Level, 16384}, {Attack, 10}, {AttackUnit, UnitSamples}});
        rig.Run({40000, 1, 2});
        // 255 in the Mode slot is "no value".
        rig.Tick({{Mode, c.send}});
        const std::vector<float> out = rig.Run({5, 6, 7});
        // A reset lets 5, 6 and 7 pass. Otherwise all three still fall inside the 10-sample stage
        // and come out as 0.
        EXPECT_EQ(out, (c.stillMuted ? std::vector<float>{0, 0, 0} : std::vector<float>{5, 6, 7}));
    }
}

TEST(ProtectionTracks, RecordsHoldNewTrackValuesEvenBeforeATrackCount) {
    // Threshold 131072.0 (four times the default) and one tick (5512 samples) of attack.
    for (bool setTrackCount : {false, true}) {
        SCOPED_TRACE(setTrackCount);
        ProtectionRig rig;
        // Init without a track count in the first pass, so the track records must already hold
        // their new-track values.
        rig.machine.Init(nullptr);
        if (setTrackCount) rig.machine.SetTrackCount(1);
        // 131072 equals the threshold and passes. 131080 triggers, and the default attack of one
        // tick mutes samples 1 to 5512, so sample 5513 passes.
        const std::vector<float> out = rig.Run(With(Constant(5600, 1.0f), {{0, 131072.0f}, {1, 131080.0f}}));
        EXPECT_EQ(out[0], 131072.0f);
        for (size_t i = 1; i <= 5512; ++i) ASSERT_EQ(out[i], 0.0f) << i;
        EXPECT_EQ(out[5513], 1.0f);
    }
}

TEST(Protection, ANewAttackTimeResizesTheRunningMute) {
    // 10 samples muted from a 40000; after three of them a tick brings a new attack time.
    const std::vector<std::pair<int, std::vector<float>>> cases = {
        {5, {0, 0, 5, 6, 7}}, {2, {3, 4, 5, 6, 7}}, {20, {0, 0, 0, 0, 0}}};
    // After three of ten muted samples, attack 5 mutes two more. Attack 2 is already past its end,
    // so everything passes, and 20 mutes all five.
    for (const auto& [attack, expected] : cases) {
        SCOPED_TRACE(attack);
        ProtectionRig rig;
        rig.Start();
        rig.Tick({{Mode, 1}, {Threshold, 32768}, {Attack, 10}, {AttackUnit, UnitSamples}});
        rig.Run({40000, 1, 2});
        rig.Tick({{Attack, attack}});
        EXPECT_EQ(rig.Run({3, 4, 5, 6, 7}), expected);
    }
}

TEST(ProtectionTracks, NewTracksStartWithMaxDelta163840) {
    // Threshold at its top (163832) keeps magnitudes out; only the jump can trigger.
    ProtectionRig rig;
    rig.Start();
    // Raw 65534 gives threshold 163832, so only the default max delta can trigger.
    rig.Tick({{Mode, 5}, {Threshold, 65534}});
    EXPECT_EQ(rig.Run({-80000, 80000, 0}), (std::vector<float>{-80000, 80000, 0})) << "a jump of 160000";
    // The previous sample was 0. A jump to -100000 stays within 163840, and the jump of 200000 to
    // +100000 exceeds it.
    const std::vector<float> out = rig.Run({-100000, 100000});
    EXPECT_EQ(out[0], -100000.0f);
    EXPECT_NE(out[1], 100000.0f) << "a jump of 200000 triggers";
}

TEST(ProtectionTracks, GrowingAgainRestartsATrack) {
    ProtectionRig rig;
    rig.Start(2);
    // Track 1 gets threshold 100 and level 32768. Shrinking to one track and growing back to two
    // must give track 1 new-track defaults.
    rig.Tick({{Mode, 5}, {Threshold, 100, 1}, {Level, 32768, 1}});
    rig.machine.SetTrackCount(1);
    rig.machine.SetTrackCount(2);
    // Track 1 is back at threshold 131072: 1000 passes it untouched.
    EXPECT_EQ(rig.Run({1000, 1000}), (std::vector<float>{1000, 1000}));
}

TEST(ProtectionUnits, StageTimesBecomeSamples) {
    struct Case {
        const char* name;
        MasterInfo timing;
        int time, unit;
        uint32_t samples;
    };
    // Lengths truncate: 3 ms at 44100 is 132.3 → 132, and 10/256 of 5512 is 215.3 → 215.
    const std::vector<Case> cases = {
        {"3 ms at 44100", StandardMaster(), 3, UnitMs, 132},
        {"1 ms truncates 44.1", StandardMaster(), 1, UnitMs, 44},
        {"10 ticks/256 at 5512 per tick", StandardMaster(), 10, UnitTicksBy256, 215},
        {"2 ticks", StandardMaster(), 2, UnitTicks, 11024},
        {"7 samples", StandardMaster(), 7, UnitSamples, 7},
        {"2 seconds arriving with its unit", MasterInfo{0, 0, 1000, 100}, 2, UnitSeconds, 2000},
        {"0 samples", StandardMaster(), 0, UnitSamples, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProtectionRig rig(c.timing);
        rig.Start();
        rig.Tick({{Mode, 1}, {Threshold, 32768}, {Attack, c.time}, {AttackUnit, c.unit}});
        // The input is the trigger at sample 0 followed by ones, so the number of leading zeros is
        // the mute length, trigger included.
        const std::vector<float> out = rig.Run(With(Constant(c.samples + 2, 1.0f), {{0, 40000.0f}}));
        const size_t muted = size_t(std::find_if(out.begin(), out.end(), [](float v) { return v != 0.0f; }) - out.begin());
        EXPECT_EQ(muted, c.samples);
    }
}

TEST(ProtectionUnits, LengthsFollowTheTimingOnlyWhenAValueArrives) {
    ProtectionRig rig(MasterInfo{0, 0, 44100, 100});
    rig.Start();
    auto mutedFor = [&rig] {
        const std::vector<float> out = rig.Run(With(Constant(700, 1.0f), {{0, 40000.0f}}));
        return std::find_if(out.begin(), out.end(), [](float v) { return v != 0.0f; }) - out.begin();
    };
    // Attack 2 in the default unit of ticks, at 100 samples per tick, gives 200.
    rig.Tick({{Mode, 1}, {Threshold, 32768}, {Attack, 2}});  // 2 ticks of 100
    EXPECT_EQ(mutedFor(), 200);
    rig.master.samplesPerTick = 300;
    // New timing alone, with no value, leaves the length at 200.
    rig.Tick({});
    EXPECT_EQ(mutedFor(), 200);
    // A unit value arriving, even the same unit, recomputes the length from the current timing: 2
    // × 300 = 600.
    rig.Tick({{AttackUnit, UnitTicks}});
    EXPECT_EQ(mutedFor(), 600);
}

TEST(ProtectionValueLaws, ThresholdAndLevelWords) {
    // Threshold: the largest sample that passes, and one above it.
    const std::vector<std::pair<int, float>> thresholds = {
        {0, 0.0f}, {32768, 32768.0f}, {32769, 32772.0f}, {40960, 65536.0f}, {65534, 163832.0f}};
    for (auto [raw, passes] : thresholds) {
        SCOPED_TRACE(raw);
        ProtectionRig rig;
        rig.Start();
        // Max delta at its top (163832) keeps the jump from 0 to the first sample from triggering,
        // so only magnitude decides.
        rig.Tick({{Mode, 1}, {Threshold, raw}, {MaxDelta, 65534}, {Attack, 1}, {AttackUnit, UnitSamples}});
        // With threshold 0 the value 0.0 passes, and 0.5 is the sample above it.
        const float above = raw == 0 ? 0.5f : passes + 1.0f;
        EXPECT_EQ(rig.Run({passes, above}), (std::vector<float>{passes, 0.0f}));
    }
    // Level: a zero attack sets the gain to level / peak at once, so a peak of 1.0 shows the level.
    const std::vector<std::pair<int, float>> levels = {
        {0, 0.0f}, {1, 1.0f}, {32768, 32768.0f}, {32769, 32776.0f}, {65534, 294896.0f}};
    for (auto [raw, level] : levels) {
        SCOPED_TRACE(raw);
        ProtectionRig rig;
        rig.Start();
        // Threshold 0 lets the 1.0 trigger. A zero attack then sets the gain to level / 1.0 at
        // once.
        rig.Tick({{Mode, 5}, {Threshold, 0}, {Level, raw}, {Attack, 0}, {AttackUnit, UnitSamples}});
        EXPECT_EQ(rig.Run({1.0f})[0], level);
    }
}

TEST(ProtectionValueTexts, DescribeValue) {
    struct Case { int index, value; const char* text; };
    // 16384 is half of 32768, hence -6.0 dB. 163832/65536 = 249.99, shown as 249%. Level 32769 is
    // 32776, only 0.002 dB above 0, so it prints 0.0dB. Unit index 9 with value 5 falls back to "5
    // units".
    const Case cases[] = {
        {0, 0, "Analyse (0)"}, {0, 1, "Ana + Prot (1)"}, {0, 2, "Ana + ASR (2)"}, {0, 3, "Ana + AUX(3)"},
        {0, 4, "AUXASR (4)"}, {0, 5, "ASR (5)"}, {0, 6, "Prot (6)"},
        {1, 0, "-inf dB"}, {1, 32768, "0.0dB"}, {1, 16384, "-6.0dB"}, {1, 1, "-90.3dB"}, {1, 65534, "14.0dB"},
        {2, 40960, "65536=100%"}, {2, 65534, "163832=249%"}, {2, 32768, "32768=50%"}, {2, 0, "0=0%"},
        {3, 0, "-inf dB"}, {3, 65534, "19.1dB"}, {3, 32768, "0.0dB"}, {3, 32769, "0.0dB"},
        {4, 1, "1 units"}, {5, 65534, "65534 units"}, {6, 0, "0 units"},
        {7, 0, "ticks"}, {8, 1, "ticks/256"}, {9, 2, "samples"}, {7, 3, "ms"}, {8, 4, "secs"}, {9, 5, "5 units"},
    };
    ProtectionRig rig;
    rig.Start();
    for (const Case& c : cases) {
        const char* text = rig.machine.DescribeValue(c.index, c.value);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.text) << c.index << " " << c.value;
    }
}

TEST(ProtectionValueTexts, OneSharedBufferKeepsItsTextForUnknownValues) {
    ProtectionRig rig, other;
    rig.Start();
    other.Start();
    // Numeric texts come back in one buffer that both machines share.
    const char* buffer = rig.machine.DescribeValue(1, 16384);
    // An index above 9 or a Mode above 6 returns that buffer with its text unchanged.
    EXPECT_EQ(other.machine.DescribeValue(10, 0), buffer) << "index above 9: the buffer as it is";
    EXPECT_STREQ(buffer, "-6.0dB");
    EXPECT_EQ(rig.machine.DescribeValue(0, 7), buffer) << "Mode above 6: the buffer as it is";
    EXPECT_STREQ(buffer, "-6.0dB");
    EXPECT_EQ(other.machine.DescribeValue(4, 12), buffer);
    EXPECT_STREQ(buffer, "12 units");
    // Mode names are separate strings, so they leave the buffer's text alone.
    EXPECT_NE(rig.machine.DescribeValue(0, 0), buffer) << "mode names are texts of their own";
    EXPECT_STREQ(buffer, "12 units");
}

TEST(ProtectionCommands, AboutAndUnknownIndices) {
    ProtectionRig rig;
    rig.Start();
    // Commands 4 and -1 show nothing. Command 3 shows About.
    rig.machine.Command(4);
    rig.machine.Command(-1);
    EXPECT_TRUE(rig.ownHost.shownTexts.empty());
    rig.machine.Command(3);
    ASSERT_EQ(rig.ownHost.shownTexts.size(), 1u);
    const std::string about = rig.ownHost.shownTexts[0];
    // The build date is a three-letter month, a space-padded day and a four-digit year.
    EXPECT_TRUE(std::regex_match(about, std::regex("Quinbey Protector\n\nBuild date: [A-Z][a-z]{2} [ 123][0-9] [0-9]{4}\n"
                                                   "[^\n]+\n[^\n]+\n\n[^\n]+\n[^\n]+\n\n[^\n]+")))
        << about;
}

TEST(ProtectionCommands, SetAuxChannelBindsWhatTheEditorChooses) {
    ProtectionRig rig;
    rig.Start();
    void* object = rig.machine.object();

    // With no chooser installed, Set AuxChannel changes nothing.
    AB_SetChooser(nullptr, nullptr);
    rig.machine.Command(2);
    EXPECT_EQ(rig.Saved(), NoChannelSaved) << "no editor: nothing changes";

    ChannelChooser chooser(5);
    rig.machine.Command(2);
    chooser.answer = 7;
    rig.machine.Command(2);
    // Each ask passes the machine's short name and its current channel: -1 at first, then 5 after
    // the first answer.
    EXPECT_EQ(chooser.asked, (std::vector<std::pair<std::string, int>>{{"qb.prot", -1}, {"qb.prot", 5}}));
    EXPECT_EQ(rig.Saved(), (std::vector<uint8_t>{1, 7, 0, 0, 0}));
    EXPECT_EQ(AB_BindingCount(object), 1);

    AB_DropChannel(5);
    // The binding moved from 5 to 7, so dropping channel 5 opens no exclusive bracket.
    EXPECT_EQ(rig.ownHost.beginCount, 0) << "the old binding was replaced";
    chooser.answer = -1;
    // An answer of -1 unbinds the machine, and it saves NoChannelSaved again.
    rig.machine.Command(2);
    EXPECT_EQ(rig.Saved(), NoChannelSaved);
    EXPECT_EQ(AB_BindingCount(object), 0);
}
