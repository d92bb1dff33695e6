// Corvane Parametric EQ, loaded with dlopen, hosted on a real InputMixer and driven through
// raw table positions. A model written here from the machine's rules (mappings, which rows
// redesign which section, the track-count reset, the nearest stable design where the
// formulas' floats are unstable) runs reference sections beside it; the outputs must agree
// bit for bit.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "descriptor_checks.h"
#include "machine_library.h"
#include "object_checks.h"
#include "test_signal.h"
#include "tests/parametric_eq/biquad_reference.h"
#include "tests/parametric_eq/equaliser_rig.h"

using namespace tickrack;
using namespace tickrack::test;
using reference::Design;

namespace {

using Attributes = std::array<int32_t, 8>;
constexpr Attributes kDefaultAttributes = {36, 10, 22000, 6, 100, 100, 20000, 3};
constexpr int kNone = -1;  // "no value" in the tables below
using Globals = std::array<int, 6>;
using TrackRow = std::array<int, 3>;
constexpr Globals kNoGlobals = {kNone, kNone, kNone, kNone, kNone, kNone};
constexpr int kMaxTracks = 16;

// The mappings, from their definitions.
double Gain(int v, const Attributes& a) { return (v * double(a[0])) * 0.00003051850947599719 - a[0]; }
double Curve(int v, int32_t lo, int32_t hi, int32_t n) {
    if (n <= 0) return (double(hi - lo) * v) * 0.000015259254737998596 + lo;
    return double(hi - lo) / (std::exp(double(n)) - 1.0) * (std::exp((double(v) * n) * 0.000015259254737998596) - 1.0) + lo;
}
double Frequency(int v, const Attributes& a) { return Curve(v, a[1], a[2], a[3]); }
double Bandwidth(int v, const Attributes& a) { return Curve(v, a[5], a[6], a[7]); }
double Rolloff(int v, const Attributes& a) { return (double(1 - a[4]) * (65534 - v)) * 0.000015259254737998596 + a[4]; }

// Row 0..8 to what its design takes: rows 0-2 and 3-5 gain, corner, slope; 6-8 gain, centre, bandwidth.
double Map(int row, int v, const Attributes& a) {
    switch (row) {
    case 0: case 3: case 6: return Gain(v, a);
    case 1: case 4: case 7: return Frequency(v, a);
    case 2: case 5: return 1.0 / Rolloff(v, a);
    default: return Bandwidth(v, a);
    }
}

// What the machine should hold: shelves, the sixteen track records and the active count.
struct Model {
    Attributes attributes = kDefaultAttributes;
    double shelf[2][3];
    double track[kMaxTracks][3];
    int last[kMaxTracks][3];
    int lastGlobals[6] = {32767, 32767, 0, 32767, 32767, 0};
    reference::Section sections[2 + kMaxTracks];  // low shelf, high shelf, band 0..15
    int count = 1;
    int moved = 0;  // designs that left the formulas' frequency for the nearest stable one

    Model() {
        for (int row = 0; row < 6; ++row) shelf[row / 3][row % 3] = Map(row, lastGlobals[row], attributes);
        DesignShelf(0);
        DesignShelf(1);
        for (int t = 0; t < kMaxTracks; ++t) {
            for (int j = 0; j < 3; ++j) last[t][j] = 32767;
            Defaults(t);
        }
    }
    reference::Coefficients Designed(Design d, const double (&v)[3]) {
        int rungs = 0;
        const reference::Coefficients c = reference::StableDesigned(d, v[0], v[1], v[2], &rungs);
        moved += rungs > 0;
        return c;
    }
    void DesignShelf(int s) { sections[s].c = Designed(s == 0 ? Design::LowShelf : Design::HighShelf, shelf[s]); }
    void DesignBand(int t) { sections[2 + t].c = Designed(Design::Peak, track[t]); }
    void Defaults(int t) {
        for (int j = 0; j < 3; ++j) track[t][j] = Map(6 + j, 32767, attributes);
        DesignBand(t);
    }
    void Tick(const Globals& g, const std::vector<TrackRow>& tracks) {
        bool changed[2] = {false, false};
        for (int row = 0; row < 6; ++row)
            if (g[row] != kNone) {
                lastGlobals[row] = g[row];
                shelf[row / 3][row % 3] = Map(row, g[row], attributes);
                changed[row / 3] = true;
            }
        for (int s = 0; s < 2; ++s)
            if (changed[s]) DesignShelf(s);
        for (int t = 0; t < count && t < static_cast<int>(tracks.size()); ++t) {
            bool any = false;
            for (int j = 0; j < 3; ++j)
                if (tracks[t][j] != kNone) {
                    last[t][j] = tracks[t][j];
                    track[t][j] = Map(6 + j, tracks[t][j], attributes);
                    any = true;
                }
            if (any) DesignBand(t);
        }
    }
    // Counts outside 1..16 are held to that range.
    void SetTrackCount(int n) {
        count = n < 1 ? 1 : n > kMaxTracks ? kMaxTracks : n;
        if (count < kMaxTracks) {
            sections[2 + count].Clear();
            Defaults(count);
        }
    }
    void Run(float* samples, int frames, int channels) {
        reference::Run(sections, 2 + count, samples, frames, channels);
    }
};

// One Parametric EQ on its own host with one input connected, and its model beside it.
struct Rig : EqualiserRig {
    using EqualiserRig::EqualiserRig;
    Model model;
    uint32_t seed = 1;

    void Tick(const Globals& g, const std::vector<TrackRow>& tracks = {}) {
        machine.ClearValues();
        for (int row = 0; row < 6; ++row)
            if (g[row] != kNone) machine.SetValue(row, g[row]);
        for (size_t t = 0; t < tracks.size(); ++t)
            for (int j = 0; j < 3; ++j)
                if (tracks[t][j] != kNone) machine.SetValue(6 + j, tracks[t][j], static_cast<int>(t));
        machine.Tick();
        model.Tick(g, tracks);
    }
    void SetTrackCount(int n) {
        machine.SetTrackCount(n);
        model.SetTrackCount(n);
    }
    // The host writes new attribute values; the machine is not told.
    void WriteAttributes(const Attributes& a) {
        for (int i = 0; i < 8; ++i) machine.attributeValues()[i] = a[i];
        model.attributes = a;
    }

    // Noise through machine and model in blocks of several sizes; identical samples expected.
    void ExpectMatches(std::initializer_list<int> blocks = {1, 7, 256, 3, 100}) {
        seed = ExpectSameAs([this](float* samples, int frames, int n) { model.Run(samples, frames, n); }, seed,
                            blocks);
    }

    // What AttributesChanged must report, from the model's last values.
    std::vector<ParameterReport> ExpectedReports() const {
        std::vector<ParameterReport> r;
        for (int i = 0; i < 6; ++i) r.push_back({host.machineHandle, 1, 0, i, model.lastGlobals[i]});
        for (int t = 0; t < model.count; ++t)
            for (int j = 0; j < 3; ++j) r.push_back({host.machineHandle, 2, t, j, model.last[t][j]});
        return r;
    }
    void ExpectReportsOnAttributesChanged() {
        host.parameterReports.clear();
        machine.AttributesChanged();
        EXPECT_EQ(host.parameterReports, ExpectedReports());
    }
};

class ParametricEq : public ::testing::Test {
protected:
    MachineLibrary library{"parametric_eq"};
};

}  // namespace

TEST(ParametricEqDescriptor, AsTheHostReadsIt) {
    MachineLibrary library("parametric_eq");
    const MachineInfo& info = library.info();
    ExpectHeader(info, {{2, 15, 0x10, 1, 16, 6, 3}, 8, "Corvane Parametric EQ", "ParaEQ", "Fennick", "About..."});
    // Every row a word 0..65534 with 65535 as no value.
    ExpectParameters(info, {
        {3, "LPF-Gain", "Lowpass shelving EQ gain (7FFF = 0dB)", 0, 65534, 65535, 32767},
        {3, "LPF-Freq.", "Lowpass shelving EQ corner frequency", 0, 65534, 65535, 32767},
        {3, "LPF-Shelf", "Lowpass shelving EQ rolloff (0 = max steepness)", 0, 65534, 65535, 0},
        {3, "HPF-Gain", "Highpass shelving EQ gain (7FFF = 0dB)", 0, 65534, 65535, 32767},
        {3, "HPF-Freq.", "Highpass shelving EQ corner frequency", 0, 65534, 65535, 32767},
        {3, "HPF-Shelf", "Highpass shelving EQ rolloff (0 = max steepness)", 0, 65534, 65535, 0},
        {3, "Gain", "Bandpass shelving EQ gain (7FFF = 0dB)", 0, 65534, 65535, 32767},
        {3, "Freq.", "Bandpass shelving EQ center frequency", 0, 65534, 65535, 32767},
        {3, "BWidth", "Bandpass shelving EQ bandwidth", 0, 65534, 65535, 32767},
    });
    ExpectAttributes(info, {
        {"Min/max gain (dB)", 3, 120, 36},         {"Min. frequency (Hz)", 1, 22049, 10},
        {"Max. frequency (Hz)", 1, 22049, 22000},  {"Frequency non-linearity", 0, 10, 6},
        {"Min. rolloff slope", 2, 10000, 100},     {"Min. bandwidth (Hz)", 1, 100000, 100},
        {"Max. bandwidth (Hz)", 1, 100000, 20000}, {"Bandwidth non-linearity", 0, 10, 3},
    });
}

// Texts for every row, read with the attributes as the host has just written them; and the
// shelf slope, seen through the low shelf's output.
TEST_F(ParametricEq, ValueTextsAndShelfSlopes) {
    const Attributes gain12 = {12, 10, 22000, 6, 100, 100, 20000, 3};
    const Attributes linear = {36, 10, 22000, 0, 100, 100, 20000, 3};
    const Attributes reversed = {36, 22000, 10, 6, 100, 100, 20000, 3};
    const Attributes reversedLinear = {36, 22000, 10, 0, 100, 100, 20000, 3};
    struct Case {
        Attributes attributes;
        int raw;
        const char *gain, *frequency, *bandwidth, *shelf;
        double slope;  // 0: not given
    };
    const Case cases[] = {
        {kDefaultAttributes, 0, "-36.0000 dB", "10.00Hz", "100.00Hz", "1.000", 1},
        {kDefaultAttributes, 16384, "-17.9995 dB", "200.26Hz", "1264.72Hz", "25.751", 0.038834},
        {kDefaultAttributes, 32767, "0.0000 dB", "1052.89Hz", "3730.27Hz", "50.500", 0.019802},
        {kDefaultAttributes, 65534, "36.0000 dB", "22000.00Hz", "20000.00Hz", "100.000", 0.01},
        {linear, 32767, "0.0000 dB", "11005.00Hz", "3730.27Hz", "50.500", 0},
        {gain12, 0, "-12.0000 dB", "10.00Hz", "100.00Hz", "1.000", 0},
        {gain12, 32767, "0.0000 dB", "1052.89Hz", "3730.27Hz", "50.500", 0},
        {gain12, 65534, "12.0000 dB", "22000.00Hz", "20000.00Hz", "100.000", 0},
        {reversed, 0, "-36.0000 dB", "22000.00Hz", "100.00Hz", "1.000", 0},
        {reversed, 32767, "0.0000 dB", "20957.11Hz", "3730.27Hz", "50.500", 0},
        {reversed, 65534, "36.0000 dB", "10.00Hz", "20000.00Hz", "100.000", 0},
        {reversedLinear, 16384, "-17.9995 dB", "16502.33Hz", "1264.72Hz", "25.751", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "raw " << c.raw << ", attributes " << c.attributes[0] << " "
                                        << c.attributes[1] << " " << c.attributes[2] << " " << c.attributes[3]);
        Rig rig(library, 1);
        rig.WriteAttributes(c.attributes);
        const std::pair<int, const char*> texts[] = {{0, c.gain}, {1, c.frequency}, {2, c.shelf},
                                                     {3, c.gain}, {4, c.frequency}, {5, c.shelf},
                                                     {6, c.gain}, {7, c.frequency}, {8, c.bandwidth}};
        for (auto [index, text] : texts) EXPECT_STREQ(rig.machine.DescribeValue(index, c.raw), text) << index;

        if (c.slope != 0) {
            EXPECT_NEAR(1.0 / Rolloff(c.raw, c.attributes), c.slope, 5e-7);
        }
        rig.Tick({65534, 20000, c.raw, 0, 40000, c.raw});  // +36 dB low, -36 dB high shelf
        rig.ExpectMatches();
    }
    Rig rig(library, 1);
    EXPECT_EQ(rig.machine.DescribeValue(9, 0), nullptr);
    EXPECT_EQ(rig.machine.DescribeValue(-1, 0), nullptr);

    // Values the host should not send read as the nearer end of 0..65534 (with INT_MIN the
    // rolloff's 65534 - raw used to overflow).
    for (int index = 0; index < 9; ++index) {
        SCOPED_TRACE(index);
        const std::string lowest = rig.machine.DescribeValue(index, 0);
        const std::string highest = rig.machine.DescribeValue(index, 65534);
        for (int raw : {INT_MIN, INT_MIN + 1, -1}) EXPECT_EQ(rig.machine.DescribeValue(index, raw), lowest) << raw;
        for (int raw : {65535, 65536, INT_MAX}) EXPECT_EQ(rig.machine.DescribeValue(index, raw), highest) << raw;
    }
}

// Before any tick: sections that pass the signal unchanged, and last values at the defaults.
TEST_F(ParametricEq, StartsTransparentAtTheDefaults) {
    for (int channels : {1, 2}) {
        Rig rig(library, channels);
        const std::vector<float> in = Noise(256 * channels, 32768.0f, 4);
        EXPECT_EQ(rig.Block(in), in);
        rig.ExpectMatches();
        rig.ExpectReportsOnAttributesChanged();
        EXPECT_EQ(rig.host.parameterReports.size(), 9u);
    }
}

// Ticks redesign only what their rows touch, mapped with the attributes of that moment;
// AttributesChanged hands every last raw value back, and the next Tick maps them anew.
TEST_F(ParametricEq, RowsRedesignOnlyTheirSections) {
    for (int channels : {1, 2}) {
        SCOPED_TRACE(testing::Message() << channels << " channels");
        Rig rig(library, channels);
        rig.SetTrackCount(2);
        rig.Tick({50000, 20000, 30000, 10000, 45000, 1000}, {{60000, 25000, 20000}, {5000, 40000, 30000}});
        rig.ExpectMatches();

        // New attributes, not announced: what follows is mapped with them, nothing else moves.
        rig.WriteAttributes({24, 30, 20000, 4, 50, 200, 15000, 2});
        rig.Tick(kNoGlobals, {{kNone, kNone, kNone}, {kNone, kNone, kNone}});  // designs nothing
        rig.ExpectMatches();
        rig.Tick({kNone, kNone, 60000, kNone, kNone, kNone});  // LPF-Shelf: the low shelf alone
        rig.ExpectMatches();
        rig.Tick(kNoGlobals, {{kNone, kNone, kNone}, {kNone, 10000, kNone}});  // track 1's Freq.
        rig.ExpectMatches();
        rig.Tick({kNone, kNone, kNone, 65534, kNone, kNone});  // a gain alone keeps corner and slope
        rig.ExpectMatches();

        rig.ExpectReportsOnAttributesChanged();
        rig.ExpectMatches();  // the reports alone change nothing
        Globals globals;
        for (int i = 0; i < 6; ++i) globals[i] = rig.host.parameterReports[i].value;
        std::vector<TrackRow> tracks(2);
        for (int i = 6; i < 12; ++i) tracks[(i - 6) / 3][(i - 6) % 3] = rig.host.parameterReports[i].value;
        rig.Tick(globals, tracks);  // the host hands them back
        rig.ExpectMatches();
    }
}

TEST_F(ParametricEq, TrackCountResetsTheRecordPastTheActiveTracks) {
    for (int channels : {1, 2}) {
        SCOPED_TRACE(testing::Message() << channels << " channels");
        Rig rig(library, channels);
        auto tracks = [](int n) {
            std::vector<TrackRow> rows;
            for (int t = 0; t < n; ++t) rows.push_back({20000 + 2500 * t, 9000 + 3000 * t, 12000 + 1000 * t});
            return rows;
        };
        rig.Tick({40000, 30000, 0, 30000, 40000, 0});
        rig.SetTrackCount(4);
        rig.Tick(kNoGlobals, tracks(4));
        rig.ExpectMatches();

        rig.SetTrackCount(3);  // record 3 back to the defaults with a clear history
        rig.ExpectMatches();
        rig.SetTrackCount(4);  // ...and active again exactly so
        rig.ExpectMatches();
        rig.Tick(kNoGlobals, tracks(4));
        rig.ExpectMatches();
        rig.SetTrackCount(3);
        rig.SetTrackCount(2);  // the track just dropped returns at its defaults
        rig.SetTrackCount(3);
        rig.ExpectMatches();
        rig.SetTrackCount(16);  // stores the count, resets nothing
        rig.ExpectMatches();
        rig.ExpectReportsOnAttributesChanged();
        EXPECT_EQ(rig.host.parameterReports.size(), 6u + 16 * 3);

        // Counts outside 1..16 are held to it: nothing is written outside the sixteen records.
        for (int n : {17, 0, 1000, -5, 16, 1}) {
            SCOPED_TRACE(n);
            rig.SetTrackCount(n);
            rig.Tick(kNoGlobals, tracks(16));
            rig.ExpectMatches();
            rig.ExpectReportsOnAttributesChanged();
        }
    }
}

// Three tracks: 6 + 3 x 3 calls, globals first, then track by track, each with its last raw value.
TEST_F(ParametricEq, AttributesChangedAnnouncesEveryLastValue) {
    Rig rig(library, 1);
    rig.SetTrackCount(3);
    rig.Tick({100, kNone, 200, kNone, 300, kNone}, {{1, 2, 3}, {kNone, 5, kNone}, {7, kNone, 9}});
    rig.Tick({kNone, 400, kNone, kNone, kNone, 500}, {{kNone, kNone, 33}});
    rig.host.parameterReports.clear();
    rig.machine.AttributesChanged();
    void* h = rig.host.machineHandle;
    const std::vector<ParameterReport> expected = {
        {h, 1, 0, 0, 100},   {h, 1, 0, 1, 400},   {h, 1, 0, 2, 200},   {h, 1, 0, 3, 32767},
        {h, 1, 0, 4, 300},   {h, 1, 0, 5, 500},   {h, 2, 0, 0, 1},     {h, 2, 0, 1, 2},
        {h, 2, 0, 2, 33},    {h, 2, 1, 0, 32767}, {h, 2, 1, 1, 5},     {h, 2, 1, 2, 32767},
        {h, 2, 2, 0, 7},     {h, 2, 2, 1, 32767}, {h, 2, 2, 2, 9},
    };
    EXPECT_EQ(rig.host.parameterReports, expected);
}

// Outside mode 3 the section work returns false, leaves the block alone and moves no history.
TEST_F(ParametricEq, OtherModesLeaveBufferAndHistoriesAlone) {
    Rig rig(library, 1);
    rig.SetTrackCount(2);
    rig.Tick({50000, 20000, 30000, 10000, 45000, 1000}, {{60000, 25000, 20000}, {5000, 40000, 30000}});
    rig.ExpectMatches({100});
    rig.ExpectOtherModesLeaveTheBlockAlone();
    rig.ExpectMatches({100});  // carries on as if those blocks never came
}

TEST_F(ParametricEq, HeaderLayerWordsAndSave) {
    Rig rig(library, 1);
    void* obj = rig.machine.object();
    for (int word : {1, 2, 3}) EXPECT_NE(ObjectWord(obj, word), nullptr) << word;
    for (int i = 0; i < 8; ++i) EXPECT_EQ(rig.machine.attributeValues()[i], kDefaultAttributes[i]);
    rig.ExpectLayerWordsAndSave();
    ExpectDefaultSlots(obj, {5, 10, 11, 12, 13, 15, 16, 17, 18});
}

TEST_F(ParametricEq, AboutBox) {
    Rig rig(library, 1);
    rig.ExpectAboutBoxOnEveryEntry(
        "Corvane Parametric EQ v1.0\n\nCompiled 11/9/2000\n\nSend any feedback, suggestions\n"
        "comments, music, bug reports etc. to:\nfennick@corvane.example\n\n"
        "For more of my machines visit:\nhttp://corvane.example/machines");
}

// Random settings over every range, attributes included, read from the descriptor as a host
// reads them: each section is the formulas' design wherever its floats are stable and the
// nearest stable one elsewhere, bit for bit; and a burst dies down instead of running on.
TEST_F(ParametricEq, RandomSettingsKeepStableDesignsAndMendOnlyTheRest) {
    const MachineInfo& info = library.info();
    EdgeDraws draws(14);
    int mended = 0;
    for (uint32_t n = 0; n < 300; ++n) {
        Rig rig(library, 1);
        Attributes a;
        for (int i = 0; i < 8; ++i) a[i] = draws.Between(info.attributeTable[i]->minValue, info.attributeTable[i]->maxValue);
        Globals globals;
        TrackRow band;
        for (int& v : globals) v = draws.Between(0, 65534);
        for (int& v : band) v = draws.Between(0, 65534);
        SCOPED_TRACE(testing::Message() << "setting " << n);
        rig.WriteAttributes(a);
        rig.Tick(globals, {band});
        mended += rig.model.moved > 0;
        for (int s = 0; s < 3; ++s) ASSERT_TRUE(reference::Stable(rig.model.sections[s].c)) << s;
        rig.ExpectMatches({256});
        rig.ExpectTailDoesNotRunAway(n);
        if (HasFailure()) return;
    }
    EXPECT_GE(mended, 50) << "the draws reach the corners that need mending";
}

// The smallest frequency attribute and a +36 dB shelf at its steepest: as the formulas give
// it, a pole lies just outside the unit circle and a burst grows past 1e10 within two seconds.
// The machine takes the next stable corner up (2.09 Hz instead of 2 Hz) and the tail dies away.
TEST_F(ParametricEq, ABassShelfAtTheBottomOfTheRangeDoesNotRunAway) {
    Rig rig(library, 1);
    rig.WriteAttributes({36, 2, 22049, 6, 100, 100, 20000, 3});
    rig.Tick({65534, 0, 0, kNone, kNone, kNone});
    ASSERT_EQ(rig.model.moved, 1);
    rig.ExpectMatches();
    const BurstTail tail = rig.BurstThenSilence(88200, 1);
    EXPECT_TRUE(tail.finite);
    EXPECT_LT(tail.last, 0.01 * tail.before);
}
