// Corvane EQ-7, loaded with dlopen, hosted on a real InputMixer and driven through raw table
// positions. Its output is compared bit for bit with a cascade of reference sections built
// here from the band layout, the gain law and the attributes.
#include <gtest/gtest.h>

#include <array>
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

constexpr int kBands = 7;
using Raw = std::array<int, kBands>;
using Attributes = std::array<int32_t, kBands>;
constexpr Attributes kDefaultAttributes = {10, 160, 400, 1000, 2500, 6300, 10};

// Gain law: raw 0..65534 onto -36..+36 dB, the factor 1/65534 held as the stated double.
double GainDb(int raw) { return (36.0 - (-36.0)) * raw * 0.000015259254737998596 + (-36.0); }

// Band i: low shelf at 63 Hz, peaks at 125, 400, 1000, 2500, 6300 Hz, high shelf at 16 kHz.
// Shelves take slope 10 / attribute, peaks the attribute as bandwidth. `design` is
// reference::Designed (the formulas) or reference::StableDesigned (what the sections store).
template <class Designer>
reference::Coefficients Band(int i, int raw, const Attributes& a, Designer design) {
    static const double kCentre[kBands] = {63, 125, 400, 1000, 2500, 6300, 16000};
    if (i == 0) return design(Design::LowShelf, GainDb(raw), kCentre[i], 10.0 / a[i]);
    if (i == 6) return design(Design::HighShelf, GainDb(raw), kCentre[i], 10.0 / a[i]);
    return design(Design::Peak, GainDb(raw), kCentre[i], a[i]);
}

reference::Coefficients Band(int i, int raw, const Attributes& a) {
    return Band(i, raw, a, [](Design d, double g, double f, double t) { return reference::StableDesigned(d, g, f, t); });
}

// One EQ-7 on its own host with one input connected (mono or stereo).
struct Rig : EqualiserRig {
    using EqualiserRig::EqualiserRig;

    // Writes the given raw gains (-1: no value) and ticks.
    void Tick(const Raw& raw) {
        machine.ClearValues();
        for (int i = 0; i < kBands; ++i)
            if (raw[i] >= 0) machine.SetValue(i, raw[i]);
        machine.Tick();
    }

    void WriteAttributes(const Attributes& a) {
        for (int i = 0; i < kBands; ++i) machine.attributeValues()[i] = a[i];
    }

    // Noise through the machine and through `chain` in blocks of the given sizes: the
    // outputs must be identical.
    void ExpectMatches(std::vector<reference::Section>& chain, uint32_t seed,
                       std::initializer_list<int> blocks = {1, 7, 256, 64, 3, 200}) {
        ExpectSameAs([&chain](float* samples, int frames, int n) { reference::Run(chain, samples, frames, n); },
                     seed, blocks);
    }
};

class Eq7 : public ::testing::Test {
protected:
    MachineLibrary library{"eq7"};
};

}  // namespace

TEST(Eq7Descriptor, AsTheHostReadsIt) {
    MachineLibrary library("eq7");
    const MachineInfo& info = library.info();
    ExpectHeader(info, {{2, 15, 0x10, 0, 0, 7, 0}, 7, "Corvane EQ-7", "EQ-7", "Fennick", "About..."});

    // Seven gain words alike but for their names and the frequency in the description.
    const char* names[] = {"63 Hz", "160 Hz", "400 Hz", "1 kHz", "2.5 kHz", "6.3 kHz", "16 kHz"};
    const char* at[] = {"<63 Hz", "160 Hz", "400 Hz", "1 kHz", "2.5 kHz", "6.3 kHz", ">16 kHz"};
    std::vector<ExpectedParameter> gains;
    for (int i = 0; i < 7; ++i)
        gains.push_back({3, names[i], std::string("Gain @ ") + at[i] + " (0 = -36dB, 7FFF = 0dB, FFFE = +36dB)",
                         0, 65534, 65535, 32767});
    ExpectParameters(info, gains);
    ExpectAttributes(info, {{"low-freq. rolloff", 10, 10000, 10},
                            {"mid-freq1 bandwith (Hz)", 1, 50000, 160},
                            {"mid-freq2 bandwith (Hz)", 1, 50000, 400},
                            {"mid-freq3 bandwith (Hz)", 1, 50000, 1000},
                            {"mid-freq4 bandwith (Hz)", 1, 50000, 2500},
                            {"mid-freq5 bandwith (Hz)", 1, 50000, 6300},
                            {"high-freq. rolloff", 10, 10000, 10}});
}

TEST_F(Eq7, HeaderAndLayerWords) {
    Rig rig(library, 1);
    void* obj = rig.machine.object();
    EXPECT_NE(ObjectWord(obj, 1), nullptr);
    EXPECT_EQ(ObjectWord(obj, 2), nullptr) << "no track values";
    EXPECT_NE(ObjectWord(obj, 3), nullptr);
    for (int i = 0; i < kBands; ++i) EXPECT_EQ(rig.machine.attributeValues()[i], kDefaultAttributes[i]);
    rig.ExpectLayerWordsAndSave();
    ExpectDefaultSlots(obj, {5, 9, 10, 11, 12, 13, 15, 16, 17, 18});
    EXPECT_TRUE(rig.host.parameterReports.empty());
    EXPECT_EQ(rig.host.handleRequests, 1) << "the mixing object's, none of the machine's own";
}

TEST_F(Eq7, DescribeValueShowsTheGainOfEveryParameter) {
    Rig rig(library, 1);
    const std::pair<int, const char*> cases[] = {
        {0, "-36.000 dB"}, {16384, "-17.999 dB"}, {32767, "0.000 dB"}, {65534, "36.000 dB"}, {1, "-35.999 dB"}};
    for (int index = 0; index < kBands; ++index)
        for (auto [raw, text] : cases) EXPECT_STREQ(rig.machine.DescribeValue(index, raw), text) << index;
}

// Before the first tick, and with every gain at 32767 for any attributes, the signal passes
// unchanged up to float rounding.
TEST_F(Eq7, ZeroDecibelsPassesTheSignalForAnyAttributes) {
    const Attributes sets[] = {kDefaultAttributes,
                               {10, 1, 1, 1, 1, 1, 10},
                               {10000, 50000, 50000, 50000, 50000, 50000, 10000},
                               {37, 3, 999, 20000, 17, 44100, 555}};
    for (int channels : {1, 2}) {
        Rig rig(library, channels);
        bool first = true;
        for (const Attributes& a : sets) {
            SCOPED_TRACE(testing::Message() << channels << " channels, attribute 1 = " << a[1]);
            if (!first) {  // the first set runs on the machine as created
                rig.WriteAttributes(a);
                rig.machine.AttributesChanged();
                rig.Tick({32767, 32767, 32767, 32767, 32767, 32767, 32767});
            }
            first = false;
            const std::vector<float> in = Noise(256 * channels, 32768.0f, static_cast<uint32_t>(a[1]));
            const std::vector<float> out = rig.Block(in);
            for (size_t i = 0; i < out.size(); ++i)
                ASSERT_NEAR(out[i], in[i], 7 * std::abs(in[i]) * 6e-8f) << "sample " << i;
        }
    }
}

// Ticks design only the bands whose values arrived, with the attributes of that moment;
// attribute values written by the host wait for AttributesChanged, which redesigns all seven.
TEST_F(Eq7, BandsFollowTicksAndAttributesLikeAReferenceCascade) {
    for (int channels : {1, 2}) {
        SCOPED_TRACE(testing::Message() << channels << " channels");
        Rig rig(library, channels);
        Attributes attributes = kDefaultAttributes;
        Raw raw = {0, 65534, 16384, 40000, 50000, 9000, 60000};
        std::vector<reference::Section> chain(kBands);
        auto design = [&](int i) { chain[i].c = Band(i, raw[i], attributes); };

        rig.Tick(raw);  // every band at once
        for (int i = 0; i < kBands; ++i) design(i);
        rig.ExpectMatches(chain, 1);

        rig.Tick({-1, -1, -1, -1, -1, -1, -1});  // a tick of no-values changes nothing
        rig.ExpectMatches(chain, 2);

        // New attributes from the host, not yet announced, change nothing by themselves...
        attributes = {2000, 50, 4000, 300, 700, 9000, 10000};
        rig.WriteAttributes(attributes);
        rig.ExpectMatches(chain, 3);
        // ...and a tick that changes parameter 3 alone redesigns band 3 alone, with its new
        // bandwidth; band 2 keeps its old one.
        raw[3] = 60000;
        rig.Tick({-1, -1, -1, 60000, -1, -1, -1});
        design(3);
        rig.ExpectMatches(chain, 4);

        // AttributesChanged redesigns all seven with their stored gains.
        rig.machine.AttributesChanged();
        for (int i = 0; i < kBands; ++i) design(i);
        rig.ExpectMatches(chain, 5);
    }
}

// Outside mode 3 the band work returns false, leaves the block alone and moves no history.
TEST_F(Eq7, OtherModesLeaveBufferAndHistoriesAlone) {
    Rig rig(library, 1);
    const Raw raw = {10000, 20000, 30000, 40000, 50000, 60000, 5000};
    rig.Tick(raw);
    std::vector<reference::Section> chain(kBands);
    for (int i = 0; i < kBands; ++i) chain[i].c = Band(i, raw[i], kDefaultAttributes);
    rig.ExpectMatches(chain, 10, {100});
    rig.ExpectOtherModesLeaveTheBlockAlone();
    rig.ExpectMatches(chain, 20, {100});  // carries on as if those blocks never came
}

TEST_F(Eq7, AboutBox) {
    Rig rig(library, 1);
    rig.ExpectAboutBoxOnEveryEntry(
        "Corvane EQ-7 v1.0\n\nCompiled 10/9/2000\n\nSend any feedback, suggestions\n"
        "comments, music, bug reports etc. to:\nfennick@corvane.example\n\n"
        "For more of my machines visit:\nhttp://corvane.example/machines");
}

// Random gains and attributes over their whole ranges, ends drawn often: every design the
// EQ-7 can make is stable as the formulas give it (its bands sit far enough from 0 Hz and
// half the rate), so every band is exactly the formulas' and no burst runs on.
TEST_F(Eq7, EveryDesignWithinTheRangesIsTheFormulasAndStable) {
    const MachineInfo& info = library.info();
    auto formulas = [](Design d, double g, double f, double t) { return reference::Designed(d, g, f, t); };
    EdgeDraws draws(7);
    for (uint32_t n = 0; n < 200; ++n) {
        SCOPED_TRACE(testing::Message() << "setting " << n);
        Rig rig(library, 1);
        Attributes a;
        Raw raw;
        for (int i = 0; i < kBands; ++i) a[i] = draws.Between(info.attributeTable[i]->minValue, info.attributeTable[i]->maxValue);
        for (int& v : raw) v = draws.Between(0, 65534);
        rig.WriteAttributes(a);
        rig.machine.AttributesChanged();
        rig.Tick(raw);
        std::vector<reference::Section> chain(kBands);
        for (int i = 0; i < kBands; ++i) {
            chain[i].c = Band(i, raw[i], a, formulas);
            ASSERT_TRUE(reference::Stable(chain[i].c)) << "band " << i;
        }
        rig.ExpectMatches(chain, n, {256});
        rig.ExpectTailDoesNotRunAway(n);
        if (HasFailure()) return;
    }
}

// Attributes outside their ranges, which the machine takes without a range test: a rolloff of
// 0 or below makes the shelf formulas NaN, a bandwidth of 0 puts a peak's poles on the unit
// circle and one below 0 outside it. Those bands pass the signal unchanged; the others filter
// as always, and the output stays finite.
TEST_F(Eq7, AttributesOutsideTheirRangesNeverGiveANonFiniteOrRunawayOutput) {
    const Attributes a = {0, 0, -100, 1000, 2500, 6300, -10};
    const Raw raw = {60000, 50000, 40000, 30000, 20000, 10000, 5000};
    Rig rig(library, 1);
    rig.WriteAttributes(a);
    rig.machine.AttributesChanged();
    rig.Tick(raw);
    std::vector<reference::Section> chain(kBands);
    for (int i = 0; i < kBands; ++i) chain[i].c = Band(i, raw[i], a);
    for (int i : {0, 1, 2, 6}) {
        EXPECT_EQ(chain[i].c.b0, 1.0f) << i;
        EXPECT_EQ(chain[i].c.a1, 0.0f) << i;
        EXPECT_EQ(chain[i].c.a2, 0.0f) << i;
    }
    rig.ExpectMatches(chain, 30);
    rig.ExpectTailDoesNotRunAway(31);
}
