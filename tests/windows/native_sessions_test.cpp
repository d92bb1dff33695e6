// The native half of the Windows conformance run: records the scripted session of every
// built machine into sessions/<display name>.session beside this test. The Windows
// conformance program runs the same session in each DLL under wine and compares.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "message_boxes.h"
#include "session.h"
#include "transcript.h"

namespace fs = std::filesystem;
using namespace tickrack;
using namespace tickrack::test;

TEST(WindowsSessions, EveryBuiltMachineIsRecordedAndRepeatsExactly) {
    fs::create_directories(TICKRACK_SESSION_DIR);
    int recorded = 0;
    for (const auto& entry : fs::directory_iterator(TICKRACK_MACHINE_DIR)) {
        if (entry.path().extension() != ".so") continue;
        const std::string folder = entry.path().stem().string();
        SCOPED_TRACE(folder);
        MachineLibrary library(folder);
        const int changes = MxcsrControlChanges();
        const Transcript first = RunSession(library);
        EXPECT_EQ(MxcsrControlChanges(), changes) << "a slot call left the caller's MXCSR changed";
        // The comparison with Windows means something only if a session is reproducible.
        EXPECT_EQ(FirstDifference(first, RunSession(library)), "");
        const std::string path =
            std::string(TICKRACK_SESSION_DIR) + "/" + library.info().displayName + ".session";
        ASSERT_TRUE(first.WriteFile(path)) << path;
        Transcript reread;
        ASSERT_TRUE(reread.ReadFile(path));
        EXPECT_EQ(FirstDifference(first, reread), "");
        ++recorded;
    }
    EXPECT_GT(recorded, 0);
}

// Machines set their own floating-point mode for processing, so a caller that runs with
// flush-to-zero and denormals-are-zero gets the very session a caller without them gets.
TEST(WindowsSessions, SessionsAreTheSameWhateverTheCallersFloatMode) {
    for (const auto& entry : fs::directory_iterator(TICKRACK_MACHINE_DIR)) {
        if (entry.path().extension() != ".so") continue;
        SCOPED_TRACE(entry.path().stem().string());
        MachineLibrary library(entry.path().stem().string());
        Transcript plain, flushing;
        {
            const MxcsrScope caller(MxcsrDefault);
            plain = RunSession(library);
        }
        {
            const MxcsrScope caller(MxcsrMachine);
            flushing = RunSession(library);
        }
        EXPECT_EQ(FirstDifference(plain, flushing), "");
    }
}

TEST(WindowsSessions, FirstDifferenceNamesTheEntryAndTheSample) {
    const float expected[3] = {1.0f, -2.0f, 3.0f};
    const float actual[3] = {1.0f, -2.0000002f, 3.0f};
    Transcript a, b;
    a.AddText("describe", "1 dB");
    b.AddText("describe", "1 dB");
    a.AddFloats("block", expected, 3);
    b.AddFloats("block", actual, 3);
    EXPECT_EQ(FirstDifference(a, b),
              "entry 1: block: sample 1 is -2.00000024 (0xC0000001), expected -2 (0xC0000000)");
    Transcript c;
    c.AddText("describe", nullptr);
    EXPECT_EQ(FirstDifference(a, c), "entry 0: got describe = null, expected describe = \"1 dB\"");
    EXPECT_EQ(FirstDifference(c, c), "");
}

TEST(WindowsSessions, BuildDatesAreMaskedInShownTexts) {
    EXPECT_EQ(MaskBuildDates("Build date: Jun  8 2000\nthen Dec 12 2026."),
              "Build date: <build date>\nthen <build date>.");
    EXPECT_EQ(MaskBuildDates("Jun 8 2000, Foo 12 2026, Jun 12 99"), "Jun 8 2000, Foo 12 2026, Jun 12 99");
}
