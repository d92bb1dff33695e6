// Song texts read by ParseSong directly: what the reader refuses, and numbers it keeps as written.
#include <gtest/gtest.h>

#include <string>

#include "engine/host_error.h"
#include "song_json.h"

using namespace tickrack::host;
using namespace tickrack::engine;

namespace {

// The error ParseSong gives for `text`, or "" when it reads the song.
std::string ParseError(const std::string& text) {
    try {
        ParseSong(text, "song.json");
    } catch (const HostError& e) {
        return e.what();
    }
    return "";
}

std::string Repeated(char c, size_t n) { return std::string(n, c); }

}  // namespace

// A parameter value nested `levels` deep, inside four levels of song structure. 64 levels in
// all are read (and refused only for what they hold); the 65th bracket is refused where it
// stands, before anything is built, however deep the text goes on.
TEST(SongText, NestingDeeperThan64LevelsIsRefusedAtItsOffset) {
    const std::string prefix = R"({"machines": [{"machine": "m", "parameters": {"Gain": )";
    const auto song = [&](size_t levels, char open, char close, const std::string& inner) {
        return prefix + Repeated(open, levels) + inner + Repeated(close, levels) + "}}]}";
    };
    const std::string refused = "song.json is nested deeper than 64 levels (at offset " +
                                std::to_string(prefix.size() + 60) + ")";
    struct Case { std::string text, error; };
    const Case cases[] = {
        {song(60, '[', ']', ""), "song.json: machines[0].parameters.Gain: " + Repeated('[', 60) +
                                      Repeated(']', 60) + " is not a whole number or a value text"},
        {song(61, '[', ']', ""), refused},
        {song(100000, '[', ']', ""), refused},
        {song(100000, '{', '}', ""), refused},
        // Unbalanced or cut texts are refused by the same count.
        {song(100000, '[', '}', ""), refused},
        {prefix + Repeated('[', 100000), refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 120));
        EXPECT_EQ(ParseError(c.text), c.error);
    }
}

// Brackets inside strings are text: escaped quotes and backslashes do not end a string early.
TEST(SongText, BracketsInsideStringsDoNotCount) {
    const std::string many = Repeated('[', 100) + Repeated('{', 100);
    const std::string texts[] = {
        R"({"comment": ")" + many + R"(", "length": {"ticks": 1}})",
        R"({"comment": "\")" + many + R"(\\", "length": {"ticks": 1}})",
        R"({"comment": "\\\")" + many + R"(", "length": {"ticks": 1}})",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ParseError(text), "");
    }
}

// Whole numbers beyond 64 signed bits are refused or kept as they were written, never wrapped
// into another number (18446744073709551615 once read as -1).
TEST(SongText, WholeNumbersBeyond64BitsAreNotWrapped) {
    EXPECT_EQ(ParseError(R"({"timing": {"rate": 9223372036854775808}})"),
              "song.json: timing: 'rate' 9223372036854775808 is outside 1..768000");
    EXPECT_EQ(ParseError(R"({"machines": [{"machine": "m", "tracks": 18446744073709551615}]})"),
              "song.json: machines[0]: 'tracks' 18446744073709551615 is outside 0..256");
    const Song song = ParseSong(R"({"machines": [{"machine": "m", "parameters": {"Gain": 18446744073709551615,
        "Freq.": -9223372036854775808}}], "commands": [{"machine": "m", "command": 18446744073709551615}]})",
                                "song.json");
    ASSERT_EQ(song.machines.size(), 1u);
    EXPECT_EQ(song.machines[0].parameters,
              (std::vector<Setting>{{"Gain", "18446744073709551615"}, {"Freq.", "-9223372036854775808"}}));
    ASSERT_EQ(song.commands.size(), 1u);
    EXPECT_EQ(song.commands[0].command, "18446744073709551615");
}

// A key a section cannot do without is named where it is missing.
TEST(SongText, AMissingKeyIsNamedWithItsPlace) {
    struct Case { std::string text, error; };
    const Case cases[] = {
        {R"({"commands": [{"tick": 0, "machine": "m"}]})", "song.json: commands[0]: needs 'command'"},
        {R"({"machines": [{"name": "m"}]})", "song.json: machines[0]: needs 'machine'"},
        {R"({"sources": [{"signal": "sine"}]})", "song.json: sources[0]: needs 'name'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseError(c.text), c.error);
    }
}
