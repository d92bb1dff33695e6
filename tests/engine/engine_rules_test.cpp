// The host's rules that need nothing beyond the contract, tested directly (in the 32-bit
// build too): timing, value-block packing, saved-state streams, settings and descriptors.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include <cstring>

#include "engine/base64.h"
#include "engine/data_streams.h"
#include "engine/descriptor_check.h"
#include "engine/host_error.h"
#include "engine/parameter_lookup.h"
#include "engine/parameter_state.h"
#include "engine/timing.h"

using namespace tickrack;
using namespace tickrack::engine;

namespace {

// A descriptor with a byte, a word at an odd offset and a byte with noValue 0 globally, and a
// byte and a word per track.
const ParameterInfo pChannel{ByteParameter, "Channel", "", 1, 255, 0, 2, 1};
// Word at global offset 1, right after the one-byte Channel: its default 300 goes out as 0x2C,
// 0x01, and its no-value 65535 lies just above its range 0..65534.
const ParameterInfo pTime{WordParameter, "Time", "", 0, 65534, 65535, 2, 300};
// Command's no-value 0 equals its default, so its byte reads 0 whether or not a value is new.
const ParameterInfo pCommand{ByteParameter, "Command", "", 1, 255, 0, 2, 0};
// The per-track parameters start here at table index 3, so Set and Current address Level as 3 and
// Pan as 4 in every track.
const ParameterInfo pLevel{ByteParameter, "Level", "", 0, 254, 255, 2, 7};
const ParameterInfo pPan{WordParameter, "Pan", "", 0, 65534, 65535, 2, 0x4000};
// One flat table: the first three entries are the global parameters and the last two the track
// parameters; both counts come from kInfo.
const ParameterInfo* const kTable[] = {&pChannel, &pTime, &pCommand, &pLevel, &pPan};
// Width takes 1..100 with default 10; 101 is refused by CheckedAttributeValue below.
const AttributeInfo aWidth{"Width", 1, 100, 10};
const AttributeInfo* const kAttributes[] = {&aWidth};
// Three global and two track parameters, track counts 1..3, and the menu text "One\nTwo" split at
// the newline into two command entries, "One" at index 0 and "Two" at index 1.
const MachineInfo kInfo{EffectMachine, 12, 0, 1, 3, 3, 2, kTable, 1, kAttributes, "Fake", "fk", "tests", "One\nTwo"};

}  // namespace

// For example, 44100 * 60 / (120 * 4) = 2646000 / 480 = 5512.5, truncated to 5512; 48000 * 60 /
// (140 * 6) = 3428.57, truncated to 3428.
TEST(Timing, SamplesPerTickIsRateTimesSixtyOverBpmTimesTicksPerBeatTruncated) {
    struct Case { int rate, bpm, tpb, expected; };
    for (const Case& c : {Case{44100, 120, 4, 5512}, Case{44100, 126, 4, 5250}, Case{48000, 140, 6, 3428},
                          Case{22050, 1000, 256, 5}, Case{96000, 60, 1, 96000}}) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(SamplesPerTick(Timing{c.rate, c.bpm, c.tpb}), c.expected);
        const MasterInfo m = MakeMasterInfo(Timing{c.rate, c.bpm, c.tpb});
        EXPECT_EQ(m.samplesPerSecond, c.rate);
        EXPECT_EQ(m.samplesPerTick, c.expected);
    }
    // 100 * 60 / (1000 * 256) truncates to 0 samples per tick, which is refused rather than
    // returned.
    EXPECT_THROW(SamplesPerTick(Timing{100, 1000, 256}), HostError) << "a tick shorter than one sample";
    // A tempo of zero is refused before it can divide anything.
    EXPECT_THROW(SamplesPerTick(Timing{44100, 0, 4}), HostError);
}

TEST(Timing, BlocksCoverTheTickExactlyWithAtMost256Frames) {
    struct Case { int64_t frames; std::vector<int> blocks; int most = MaxBlockFrames; };
    // A default tick of 5512 frames is 21 full blocks of 256 (5376 frames) plus a remainder of
    // 136.
    std::vector<int> fullTick(21, 256);
    fullTick.push_back(136);
    // A smaller most follows a host that calls with shorter blocks (lv2apply: 1 frame).
    for (const Case& c : {Case{5512, fullTick}, Case{256, {256}}, Case{257, {256, 1}}, Case{1, {1}}, Case{512, {256, 256}},
                          Case{5, {2, 2, 1}, 2}, Case{3, {1, 1, 1}, 1}, Case{100, {100}, 100}}) {
        // The callback must see offsets that start at 0 and follow on without gaps, each one the
        // sum of the earlier block sizes.
        std::vector<int> blocks;
        int64_t next = 0;
        ForEachBlock(c.frames, [&](int64_t offset, int frames) {
            EXPECT_EQ(offset, next);
            next += frames;
            blocks.push_back(frames);
        }, c.most);
        EXPECT_EQ(blocks, c.blocks) << c.frames << " at most " << c.most;
    }
}

// Globals pack as byte, word and byte for 4 bytes, and each track record as byte and word for 3
// bytes; the track buffer has room for the maximum of 3 tracks.
TEST(ParameterState, PacksByDescriptorWithNoValueWhereNothingIsNew) {
    ParameterState state(kInfo);
    EXPECT_EQ(state.globalBlockSize(), 4u);
    EXPECT_EQ(state.trackRecordSize(), 3u);
    uint8_t globals[4];
    uint8_t tracks[9];

    // First tick: every value of the globals and of the two tracks in use; track 2 unused.
    state.MarkGlobals();
    // The range is half-open: tracks 0 and 1 are marked, and track 2 is not.
    state.MarkTracks(0, 2);
    // Only the first two track records carry values; the third gets the no-values 255, 0xFF, 0xFF
    // even though its memory is written.
    state.WriteBlocks(globals, tracks, 2);
    EXPECT_EQ(std::vector<uint8_t>(globals, globals + 4), (std::vector<uint8_t>{1, 0x2C, 0x01, 0}));
    EXPECT_EQ(std::vector<uint8_t>(tracks, tracks + 9),
              (std::vector<uint8_t>{7, 0x00, 0x40, 7, 0x00, 0x40, 255, 0xFF, 0xFF}));

    // Nothing new: every field holds its own parameter's noValue.
    state.WriteBlocks(globals, tracks, 2);
    // Channel's no-value is 0, so the first byte reads 0 here, not 255.
    EXPECT_EQ(std::vector<uint8_t>(globals, globals + 4), (std::vector<uint8_t>{0, 0xFF, 0xFF, 0}));
    EXPECT_EQ(std::vector<uint8_t>(tracks, tracks + 9),
              (std::vector<uint8_t>{255, 0xFF, 0xFF, 255, 0xFF, 0xFF, 255, 0xFF, 0xFF}));

    // New values go out once, little-endian at their offsets; a track beyond the count waits.
    state.Set(1, 0, 0x1234);
    // Pan of track 1 fills bytes 4 and 5 of the track buffer, that is the word after that track's
    // Level byte.
    state.Set(4, 1, 0x0102);
    // Track 2 is past the count of 2 passed to WriteBlocks, so this value is kept but not written
    // yet.
    state.Set(3, 2, 9);
    state.WriteBlocks(globals, tracks, 2);
    EXPECT_EQ(std::vector<uint8_t>(globals, globals + 4), (std::vector<uint8_t>{0, 0x34, 0x12, 0}));
    EXPECT_EQ(std::vector<uint8_t>(tracks, tracks + 9),
              (std::vector<uint8_t>{255, 0xFF, 0xFF, 255, 0x02, 0x01, 255, 0xFF, 0xFF}));
    EXPECT_EQ(state.Current(3, 2), 9);
    // Track 2's record then carries the stored Level 9 and Pan's default 0x4000.
    state.MarkTracks(2, 3);  // track 2 comes into use with its current values
    state.WriteBlocks(globals, tracks, 3);
    EXPECT_EQ(std::vector<uint8_t>(tracks + 6, tracks + 9), (std::vector<uint8_t>{9, 0x00, 0x40}));
}

// The input holds three bytes; a read past the end fills the missing bytes with zeros, and the
// position stops at the buffer's size.
TEST(DataStreams, ReadingPastTheEndYieldsZerosAndStaysInsideTheBuffer) {
    ByteDataInput in({1, 2, 3});
    uint8_t bytes[6];
    std::memset(bytes, 0xEE, sizeof bytes);
    in.Read(bytes, 2);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 2);
    // Only the 4 requested bytes are written, so bytes[4] keeps the 0xEE fill.
    in.Read(bytes, 4);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 5), (std::vector<uint8_t>{3, 0, 0, 0, 0xEE}));
    // A negative count and a null destination are both ignored and leave the position at 3.
    in.Read(bytes, -5);
    in.Read(nullptr, 3);
    EXPECT_EQ(in.position(), 3u);
    in.Read(bytes, 1);
    EXPECT_EQ(bytes[0], 0);

    // Writes with a count of zero or below add nothing, so only 2 + 1 bytes remain.
    ByteDataOutput out;
    const uint8_t a[] = {9, 8};
    out.Write(a, 2);
    out.Write(a, 0);
    out.Write(a, -1);
    out.Write(a, 1);
    EXPECT_EQ(out.bytes(), (std::vector<uint8_t>{9, 8, 9}));
}

// Standard base64 with '=' padding, checked in both directions on the empty string and on one to
// six bytes.
TEST(Base64, KnownVectorsBothWaysAndMalformedText) {
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"foobar", "Zm9vYmFy"}};
    for (const auto& [plain, coded] : vectors) {
        const std::vector<uint8_t> bytes(plain.begin(), plain.end());
        EXPECT_EQ(EncodeBase64(bytes), coded);
        EXPECT_EQ(DecodeBase64(coded), bytes);
    }
    // Five bytes need 8 characters, the last of them a single '='.
    EXPECT_EQ(EncodeBase64({1, 3, 0, 0, 0}), "AQMAAAA=");
    // Refused: a length that is not a multiple of 4, a character outside the alphabet, padding
    // before more data, three padding characters, and missing padding. A refusal is an empty
    // result, not an exception.
    for (const char* bad : {"Zg=", "Z!==", "Zg==Zg==", "Z===", "Zm9"}) EXPECT_FALSE(DecodeBase64(bad)) << bad;
    // Spaces and newlines between characters are skipped before decoding.
    EXPECT_EQ(DecodeBase64(" Zm9v\nYmFy "), (std::vector<uint8_t>{'f', 'o', 'o', 'b', 'a', 'r'}));
}

// The split falls at the last '=' (so "a=b=5" gives the key "a=b"), and a tick after '@' may be
// decimal or hex. With no '@' the tick is 0.
TEST(Settings, NameValueAndTickSyntax) {
    struct Case { const char* text; const char* key; const char* value; int64_t tick; };
    for (const Case& c : {Case{"Ratio=32767@40", "Ratio", "32767", 40}, Case{"Gain[2]=0x8000", "Gain[2]", "0x8000", 0},
                          Case{"a=b=5", "a=b", "5", 0}, Case{"Min/max gain (dB)=24", "Min/max gain (dB)", "24", 0},
                          Case{"3=-1@0x10", "3", "-1", 16}, Case{"Threshold=-20 dB@8", "Threshold", "-20 dB", 8}}) {
        const SettingAtTick s = ParseSetOption(c.text);
        EXPECT_EQ(s.key, c.key);
        EXPECT_EQ(s.value, c.value);
        EXPECT_EQ(s.tick, c.tick);
    }
    // Refused: no '=', an empty key, an empty value, an empty, non-numeric or negative tick, and a
    // value that begins with a space.
    for (const char* bad : {"Ratio", "=5", "Ratio=", "Ratio=1@", "Ratio=1@x", "Ratio=1@-2", "Ratio= 1"})
        EXPECT_THROW(ParseSetOption(bad), HostError) << bad;
    EXPECT_EQ(TryParseInteger("0x10"), 16);
    EXPECT_EQ(TryParseInteger("-7"), -7);
    // Fractions, trailing text, a lone sign and a bare "0x" are not integers; the result is empty
    // rather than a throw.
    for (const char* notInteger : {"", "1.5", "x", "5:1", "-", "0x"}) EXPECT_FALSE(TryParseInteger(notInteger)) << notInteger;
}

TEST(Settings, ValuesOnTheMachinesOwnScale) {
    // Texts shaped like the machines' own: a word parameter shown as dB in thousandths from
    // -64 to +16, and a byte parameter with names.
    const ParameterInfo level{WordParameter, "Level", "", 0, 65534, 65535, 2, 0};
    // The shown scale runs from -64 dB at raw 0 to +16 dB at raw 65534, with three decimals.
    const auto levelText = [](int32_t v) {
        char text[32];
        std::snprintf(text, sizeof text, "%.3f dB", -64.0 + 80.0 * v / 65534.0);
        return std::string(text);
    };
    const ParameterInfo type{ByteParameter, "Type", "", 0, 2, 255, 2, 0};
    const auto typeText = [](int32_t v) { return std::string(v == 0 ? "Lowpass" : v == 1 ? "Highpass" : "Band Pass"); };

    struct Case { const ParameterInfo* p; std::function<std::string(int32_t)> text; const char* written; int32_t raw; };
    const std::vector<Case> cases = {
        {&level, levelText, "40000", 40000},       // a raw number stays raw
        {&level, levelText, "0x8000", 32768},
        {&level, levelText, "-20 dB", 36044},      // -64 + 80 * 36044 / 65534 = -19.9997, shown "-20.000 dB"
        {&level, levelText, "-20dB", 36044},       // spaces and case do not matter
        {&level, levelText, "-64 DB", 0},
        {&level, levelText, "16 dB", 65534},
        {&level, levelText, "99 dB", 65534},       // beyond the scale: the nearest end
        {&level, levelText, "-6.02 dB", 47496},    // shown "-6.020 dB"; 47495 shows "-6.021 dB"
        {&type, typeText, "highpass", 1},
        {&type, typeText, "band pass", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        // The last argument is the machine name used in error texts, as the message checked
        // further down shows.
        EXPECT_EQ(ResolveParameterValue(*c.p, c.written, c.text, "fake"), c.raw);
    }
    // No such text, a unit the scale does not have, a raw value out of range, an unknown name.
    const std::vector<Case> bad = {{&level, levelText, "loud", 0}, {&level, levelText, "-20 Hz", 0},
                                   {&level, levelText, "70000", 0}, {&type, typeText, "Notch", 0}};
    for (const Case& c : bad) EXPECT_THROW(ResolveParameterValue(*c.p, c.written, c.text, "fake"), HostError) << c.written;
}

TEST(Settings, ParametersAttributesAndMenuEntriesByNameOrIndex) {
    struct Case { const char* key; int index, track; };
    for (const Case& c : {Case{"Time", 1, 0}, Case{"time", 1, 0}, Case{"2", 2, 0}, Case{"Pan", 4, 0},
                          Case{"Pan[2]", 4, 2}, Case{"3[1]", 3, 1}}) {
        // Names match without regard to case, a number selects the table index, and "[n]" selects
        // a track; with no suffix the track is 0.
        const ParameterRef ref = FindParameter(kInfo, c.key, "fake");
        EXPECT_EQ(ref.index, c.index) << c.key;
        EXPECT_EQ(ref.track, c.track) << c.key;
    }
    // Refused: a misspelt name, track 3 when the maximum track count is 3 (tracks 0..2), any track
    // suffix on a global parameter, a bad suffix and an index beyond the 5 entries.
    for (const char* bad : {"Tme", "Pan[3]", "Time[0]", "Pan[x]", "9"}) EXPECT_THROW(FindParameter(kInfo, bad, "fake"), HostError) << bad;
    try {
        FindParameter(kInfo, "Tme", "fake");
    } catch (const HostError& e) {
        // The message lists every parameter name in table order.
        EXPECT_STREQ(e.what(), "fake has no parameter 'Tme' (parameters: 'Channel', 'Time', 'Command', 'Level', 'Pan')");
    }
    EXPECT_EQ(FindAttribute(kInfo, "width", "fake"), 0);
    EXPECT_THROW(FindAttribute(kInfo, "Height", "fake"), HostError);
    EXPECT_EQ(FindCommand(kInfo, "Two", "fake"), 1);
    EXPECT_EQ(FindCommand(kInfo, "0", "fake"), 0);
    EXPECT_THROW(FindCommand(kInfo, "Three", "fake"), HostError);
    // The top of the range is accepted; the no-value and anything below the minimum (Channel's is
    // 1) are refused.
    EXPECT_EQ(CheckedParameterValue(pTime, 65534, "fake"), 65534);
    EXPECT_THROW(CheckedParameterValue(pTime, 65535, "fake"), HostError) << "the no-value is no value to set";
    EXPECT_THROW(CheckedParameterValue(pChannel, 0, "fake"), HostError);
    EXPECT_THROW(CheckedAttributeValue(aWidth, 101, "fake"), HostError);
    EXPECT_EQ(MenuEntries(kInfo), (std::vector<std::string>{"One", "Two"}));
}

// An empty string means the descriptor is accepted; otherwise the text names the problem found.
TEST(DescriptorCheck, RefusesWhatTheHostCannotDrive) {
    EXPECT_EQ(DescriptorProblem(kInfo), "");
    const ParameterInfo badType{4, "X", "", 0, 10, 255, 2, 0};
    const ParameterInfo noValueInside{ByteParameter, "X", "", 0, 10, 5, 2, 0};
    const ParameterInfo byteTooWide{ByteParameter, "X", "", 0, 300, 301, 2, 0};
    const ParameterInfo defaultOutside{WordParameter, "X", "", 0, 10, 65535, 2, 11};
    const ParameterInfo* const badTypeTable[] = {&badType};
    const ParameterInfo* const noValueTable[] = {&noValueInside};
    const ParameterInfo* const wideTable[] = {&byteTooWide};
    const ParameterInfo* const defaultTable[] = {&defaultOutside};
    // A table slot that is a null pointer where the parameter count says there is an entry.
    const ParameterInfo* const nullEntry[] = {nullptr};
    struct Case { MachineInfo info; const char* problem; };
    // Each case copies kInfo and changes one thing, so each message comes from that single change
    // alone.
    auto with = [](auto change) { MachineInfo i = kInfo; change(i); return i; };
    const Case cases[] = {
        {with([](MachineInfo& i) { i.machineType = 7; }), "unknown machine type 7"},
        {with([](MachineInfo& i) { i.interfaceVersion = 13; }), "unknown interface version 13"},
        {with([](MachineInfo& i) { i.minTrackCount = 4; }), "track counts 4..3 do not fit"},
        {with([](MachineInfo& i) { i.minTrackCount = i.maxTrackCount = 0; }), "2 track parameters but no tracks"},
        {with([](MachineInfo& i) { i.parameterTable = nullptr; }), "5 parameters but no parameter table"},
        {with([](MachineInfo& i) { i.globalParameterCount = -1; }), "parameter counts -1 and 2 do not fit"},
        {with([&](MachineInfo& i) { i.globalParameterCount = 1; i.trackParameterCount = 0; i.parameterTable = badTypeTable; }),
         "parameter 0 has unknown value type 4"},
        {with([&](MachineInfo& i) { i.globalParameterCount = 1; i.trackParameterCount = 0; i.parameterTable = noValueTable; }),
         "parameter 0 (X) has no-value 5, which is not a free field value outside 0..10"},
        {with([&](MachineInfo& i) { i.globalParameterCount = 1; i.trackParameterCount = 0; i.parameterTable = wideTable; }),
         "parameter 0 (X) has range 0..300, which does not fit its byte"},
        {with([&](MachineInfo& i) { i.globalParameterCount = 1; i.trackParameterCount = 0; i.parameterTable = defaultTable; }),
         "parameter 0 (X) has default 11 outside 0..10"},
        {with([&](MachineInfo& i) { i.globalParameterCount = 1; i.trackParameterCount = 0; i.parameterTable = nullEntry; }),
         "parameter 0 is missing from the parameter table"},
        {with([](MachineInfo& i) { i.attributeTable = nullptr; }), "1 attributes but no attribute table"},
    };
    for (const Case& c : cases) EXPECT_EQ(DescriptorProblem(c.info), c.problem);
    // No attributes: the table is not read, whatever it holds.
    MachineInfo noAttributes = kInfo;
    noAttributes.attributeCount = 0;
    // Any pointer will do here, because with a count of zero the check never reads the attribute
    // table.
    noAttributes.attributeTable = reinterpret_cast<const AttributeInfo* const*>(&pTime);
    EXPECT_EQ(DescriptorProblem(noAttributes), "");
}
