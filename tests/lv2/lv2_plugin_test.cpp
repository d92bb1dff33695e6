// The LV2 plug-ins in a host of our own: saved state brings a machine back as it was, menu
// entries reach the host's log through the worker, the host's tempo sets the tick, and the
// host's block length does not change what a machine makes (unless the machine itself
// works per block).
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "lv2_test_host.h"

namespace tickrack::test {
namespace {

// 44100 × 60 / (120 × 4) is 5512.5 frames per tick; the whole part is used.
constexpr int TickFrames = 5512;  // 44100 Hz, 120 bpm, 4 ticks per beat

bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
    // Bit patterns are compared rather than float values, so a NaN matches an identical NaN and -0
    // differs from 0; the size check comes first so memcmp never reads past either vector.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    // Searching again from at + 1 counts overlapping matches: "aa" in "aaa" counts 2.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// One effect under test: its bundle folder and the control values to set by port symbol before
// running.
struct PluginCase {
    const char* folder;
    std::vector<std::pair<const char*, float>> controls;
    bool changesSavedState;  // attributes or track count away from their defaults
};

// Lets gtest show a case by its folder name in failure messages instead of a dump of its bytes.
void PrintTo(const PluginCase& c, std::ostream* out) { *out << c.folder; }

void Apply(Lv2Instance& instance, const PluginCase& c) {
    for (const auto& [symbol, value] : c.controls) instance.Set(symbol, value);
}

const PluginCase Cases[] = {
    {"protection", {{"mode", 2}, {"tracks", 3}, {"threshold_1", 4000}, {"level_1", 2048}}, true},
    {"parametric_eq", {{"tracks", 4}, {"gain_3", 40000}, {"attr_min_max_gain_db", 24}, {"attr_max_frequency_hz", 18000}}, true},
    {"expander", {{"ratio", 32767}, {"threshold", 36044}}, false},
    {"orba", {{"mid_gain", 30}, {"inertia", 40}}, false},
    {"eq7", {{"p_400_hz", 60000}, {"attr_low_freq_rolloff", 300}}, true},
    {"two_pole_filter", {{"cutoff", 100}, {"inertia", 4}}, false},
};

class PluginTest : public ::testing::TestWithParam<PluginCase> {};

TEST_P(PluginTest, SavedStateReopensTheMachineAsItWas) {
    const PluginCase& c = GetParam();
    Lv2Bundle bundle(c.folder);
    StoredState saved;
    {
        Lv2Instance played(bundle);
        Apply(played, c);
        played.Run(3 * TickFrames, 100);
        // Saved inside the block, so the played instance is destroyed before the reopened one is
        // made and only the StoredState links them.
        saved = played.Save();
    }  // gone, as in a closed session
    Lv2Instance reopened(bundle);
    reopened.Restore(saved);
    EXPECT_EQ(reopened.Save(), saved) << "restored before any run, so from the state alone";
    // Only cases whose controls move attributes or the track count are expected to save something
    // different from a fresh instance; the others may save the same as defaults.
    if (c.changesSavedState) {
        Lv2Instance fresh(bundle);
        EXPECT_NE(fresh.Save(), saved) << "the state carries the attributes and track count";
    }
    // From here on the reopened machine sounds as one set up the same way from scratch.
    Lv2Instance same(bundle);
    // A new instance's control ports start from the bundle's defaults, so both get the same
    // controls before their output is compared.
    Apply(reopened, c);
    Apply(same, c);
    EXPECT_TRUE(SameBits(reopened.Run(4 * TickFrames, 256), same.Run(4 * TickFrames, 256)));
}

TEST_P(PluginTest, HostBlockLengthDoesNotChangeTheSound) {
    const PluginCase& c = GetParam();
    if (std::strcmp(c.folder, "orba") == 0) GTEST_SKIP() << "ORBA updates its glides at block starts";
    Lv2Bundle bundle(c.folder);
    Lv2Instance small(bundle), large(bundle);
    Apply(small, c);
    Apply(large, c);
    // 37 frames does not divide a tick, so blocks straddle tick starts in many ways, while 1024
    // covers the same frames in a few long blocks.
    EXPECT_TRUE(SameBits(small.Run(3 * TickFrames, 37), large.Run(3 * TickFrames, 1024)));
}

TEST_P(PluginTest, ReactivatedItKeepsItsSettingsAndForgetsItsHistory) {
    const PluginCase& c = GetParam();
    Lv2Bundle bundle(c.folder);
    Lv2Instance reactivated(bundle), fresh(bundle);
    Apply(reactivated, c);
    Apply(fresh, c);
    // Two ticks and 300 frames leaves the machine partway into a tick, so matching a fresh
    // instance afterwards also shows that the tick position starts over.
    reactivated.Run(2 * TickFrames + 300, 256);
    reactivated.Reactivate();
    EXPECT_TRUE(SameBits(reactivated.Run(3 * TickFrames, 256), fresh.Run(3 * TickFrames, 256)));
}

// Each instance of the suite is named by its folder, such as
// EveryEffect/PluginTest.HostBlockLengthDoesNotChangeTheSound/protection.
INSTANTIATE_TEST_SUITE_P(EveryEffect, PluginTest, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.folder); });

TEST(PluginMenu, EntriesTriggeredByTheirPortsWriteToTheLog) {
    struct Entry {
        const char* folder;
        const char* port;
        const char* expected;  // in the logged text
    };
    for (const Entry& e : {Entry{"protection", "menu_show_analysis", "protection (Quinbey protection)"},
                           Entry{"eq7", "menu_about", "Corvane EQ-7"}, Entry{"orba", "menu_about", "ORBA"}}) {
        Lv2Bundle bundle(e.folder);
        Lv2Instance instance(bundle);
        // A full tick with no menu port raised must log nothing, so every later log line comes
        // from the trigger.
        instance.Run(TickFrames, 256);
        EXPECT_EQ(instance.log(), "") << e.folder;
        instance.Set(e.port, 1);
        instance.Run(64, 64);
        instance.Run(64, 64);  // held: one edge, one entry
        const size_t once = Count(instance.log(), e.expected);
        EXPECT_GT(once, 0u) << e.folder << " logged: " << instance.log();
        // Lowering the port and raising it again makes a second rising edge, which must log
        // exactly as much again.
        instance.Set(e.port, 0);
        instance.Run(64, 64);
        instance.Set(e.port, 1);
        instance.Run(64, 64);
        EXPECT_EQ(Count(instance.log(), e.expected), 2 * once) << e.folder;
    }
}

TEST(PluginMenu, WithoutAWorkerTriggersAreIgnored) {
    Lv2Bundle bundle("protection");
    // Without the worker the schedule feature is left out of the features given to the plugin.
    Lv2Instance instance(bundle, /*withWorker=*/false);
    instance.Set("menu_show_analysis", 1);
    instance.Run(256, 256);
    EXPECT_EQ(instance.log(), "");
}

TEST(PluginSideChain, EachInstanceClaimsAnAuxChannelOfItsOwnWhileAnyIsFree) {
    Lv2Bundle bundle("protection");
    std::vector<std::unique_ptr<Lv2Instance>> instances;
    // Sixteen instances each log nothing; the seventeenth must report that no aux-bus channel is
    // left.
    for (int i = 0; i < 16; ++i) {
        instances.push_back(std::make_unique<Lv2Instance>(bundle));
        EXPECT_EQ(instances.back()->log(), "") << "instance " << i;
    }
    Lv2Instance seventeenth(bundle);
    EXPECT_NE(seventeenth.log().find("every aux-bus channel is taken"), std::string::npos) << seventeenth.log();
    // Destroying the last instance must release its channel, so the next new instance gets one
    // without a message.
    instances.pop_back();  // its channel is free again
    Lv2Instance next(bundle);
    EXPECT_EQ(next.log(), "");
}

TEST(PluginTiming, AControlThatChangesWithinATickGoesOutAtTheNextTick) {
    Lv2Bundle bundle("two_pole_filter");
    const auto render = [&](int changeAt, float cutoff) {
        Lv2Instance instance(bundle);
        std::vector<float> out = instance.Run(changeAt, 64);
        instance.Set("cutoff", cutoff);
        // Passing changeAt as the signal start keeps the input sine running on from where the
        // first run stopped, rather than starting it again.
        const std::vector<float> rest = instance.Run(3 * TickFrames - changeAt, 64, changeAt);
        out.insert(out.end(), rest.begin(), rest.end());
        return out;
    };
    // A change at frame 100 or at TickFrames - 1 both fall in tick 0, so they must sound the same
    // as a change at the start of tick 1; TickFrames + 1 is already inside tick 1.
    const std::vector<float> atTick = render(TickFrames, 60);
    EXPECT_TRUE(SameBits(render(100, 60), atTick)) << "changed 100 frames into tick 0: heard from tick 1";
    EXPECT_TRUE(SameBits(render(TickFrames - 1, 60), atTick));
    EXPECT_FALSE(SameBits(render(TickFrames + 1, 60), atTick)) << "changed after tick 1 began: heard from tick 2";
}

TEST(PluginTiming, TheHostsTempoSetsTheTickLength) {
    Lv2Bundle bundle("orba");  // glides over a number of ticks
    const PluginCase c{"orba", {{"mid_gain", 30}, {"inertia", 40}}, false};
    const auto render = [&](float bpm) {
        Lv2Instance instance(bundle);
        Apply(instance, c);
        // A bpm of 0 sends no tempo at all, so the plugin runs on its own default.
        if (bpm > 0) instance.SendTempo(bpm);
        return instance.Run(6 * TickFrames, 256);
    };
    const std::vector<float> plain = render(0);
    EXPECT_TRUE(SameBits(render(120), plain)) << "120 bpm is the default";
    EXPECT_FALSE(SameBits(render(60), plain)) << "60 bpm makes the ticks, and the glide, twice as long";
}

}  // namespace
}  // namespace tickrack::test
