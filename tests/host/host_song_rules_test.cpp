// A song is a shared file: it writes only inside its output folder, loads machines only from
// the search path and stays within its limits, unless the user lifts a rule.
#include "tickrack_runner.h"

using namespace tickrack::test;

namespace {

// Builds a song's JSON from its parts and adds `rest` after a comma only when it is non-empty. For
// example, SongText("") with the defaults gives {"length": {"ticks": 1}, "sources": [{"name": "s",
// "signal": "silence"}]}.
std::string SongText(const std::string& rest, const std::string& length = R"({"ticks": 1})",
                     const std::string& sources = R"([{"name": "s", "signal": "silence"}])") {
    return R"({"length": )" + length + R"(, "sources": )" + sources + (rest.empty() ? "" : ", " + rest) + "}";
}

// Lists the folder's own entries, not those of its subfolders, and sorts them so the comparisons
// with expected lists do not depend on directory iteration order.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST_F(TickrackTest, HostileSongsAreRefusedBeforeAnythingIsWritten) {
    fs::create_directories(dir / "song");
    fs::create_directories(dir / "outside");
    // A link inside the song folder that points at the sibling folder, so 'escape/x.wav' looks as
    // if it is inside the output folder but resolves outside it.
    fs::create_directory_symlink("../outside", dir / "song" / "escape");
    const std::string probe = TestMachineDir() + "/host_probe.so";
    // A real machine library placed outside any machine folder; it must stay the only entry of
    // 'outside' after every refused render.
    fs::copy_file(probe, dir / "outside" / "copied.so");
    const std::string outside = (dir / "outside").string();
    // The tail shared by the error lines of the four path cases, each of which is lifted by
    // --allow-any-path.
    const std::string inFolder = " lies outside the output folder '" + (dir / "song").string() +
                                 "'; a song writes only inside it (--allow-any-path lifts this for a song you trust)";
    std::string manySources = "[";
    // 257 sources named s0 to s256, one more than the 256 that the expected error gives as the
    // limit.
    for (int i = 0; i < 257; ++i) manySources += std::string(i ? ", " : "") + R"({"name": "s)" + std::to_string(i) + R"(", "signal": "silence"})";
    manySources += "]";

    struct Case {
        const char* what;
        std::string song;
        std::string error;     // the one line after "tickrack: "
        bool liftedByAnyPath;  // renders with --allow-any-path
    };
    // The song path as it appears on the command line, relative to the test folder, so the errors
    // start with it.
    const std::string song = "song/song.json: ";
    // In the "too long" case, 90000 s is 25 hours, one hour over the 24-hour limit; the two limit
    // cases and the machine path are not path rules, so --allow-any-path leaves them refused.
    const Case cases[] = {
        {"absolute output", SongText(R"("outputs": [{"file": ")" + outside + R"(/x.wav", "from": "s"}])"),
         song + "outputs[0]: 'file' '" + outside + "/x.wav'" + inFolder, true},
        {".. escape", SongText(R"("outputs": [{"file": "../outside/x.wav", "from": "s"}])"),
         song + "outputs[0]: 'file' '../outside/x.wav'" + inFolder, true},
        {"link escape", SongText(R"("outputs": [{"file": "escape/x.wav", "from": "s"}])"),
         song + "outputs[0]: 'file' 'escape/x.wav'" + inFolder, true},
        {"absolute command text",
         SongText(R"("machines": [{"name": "p", "machine": "host_probe"}],
                     "commands": [{"machine": "p", "command": "Report", "output": ")" + outside + R"(/x.txt"}])"),
         song + "commands[0]: 'output' '" + outside + "/x.txt'" + inFolder, true},
        {"machine by path outside the search path",
         SongText(R"("machines": [{"name": "p", "machine": ")" + outside + R"(/copied.so"}])"),
         "machine '" + outside + "/copied.so' is not in a machine folder; a song names machines by name "
         "(tickrack list shows them) or by a path inside a folder given with --machines", false},
        {"too long", SongText("", R"({"seconds": 90000})"),
         song + "the song is 25 hours long; a song may be at most 24 hours (--limit hours=N raises this)", false},
        {"too many sources", SongText("", R"({"ticks": 1})", manySources),
         song + "257 sources; a song may have at most 256 (--limit sources=N raises this)", false},
    };
    // Each case is rendered twice: without flags it must fail with exactly one error line and
    // write nothing; then with --allow-any-path only the path cases may succeed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteText(dir / "song" / "song.json", c.song);
        RunResult r = Run({"render", "song/song.json"});
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_EQ(r.err, "tickrack: " + c.error + "\n");
        // Nothing may appear beside copied.so, so no partial output was written through the
        // absolute, '..' or link paths.
        EXPECT_EQ(Names(dir / "outside"), std::vector<std::string>{"copied.so"});
        EXPECT_EQ(Names(dir / "song"), (std::vector<std::string>{"escape", "song.json"}));

        // A lifted path case really writes x.wav or x.txt into 'outside', which the loop below
        // removes so that the next case's check still finds only copied.so.
        r = Run({"render", "song/song.json", "--allow-any-path"});
        EXPECT_EQ(r.status, c.liftedByAnyPath ? 0 : 1) << r.err;
        for (const auto& entry : fs::directory_iterator(dir / "outside"))
            if (entry.path().filename() != "copied.so") fs::remove(entry.path());
    }

    // A library inside a folder given with --machines may be named by path.
    fs::create_directories(dir / "machines");
    fs::copy_file(probe, dir / "machines" / "mine.so");
    WriteText(dir / "song" / "song.json",
              SongText(R"("machines": [{"name": "p", "machine": ")" + (dir / "machines" / "mine.so").string() + R"("}],
                          "connections": [{"from": "s", "to": "p"}], "outputs": [{"file": "out.wav", "from": "p"}])",
                       R"({"seconds": 1})"));
    // --machines comes before the subcommand; the same absolute path that was refused when it
    // pointed into 'outside' is accepted here because it lies inside a given machine folder.
    RunResult r = Run({"--machines", (dir / "machines").string(), "render", "song/song.json"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Limits can be lowered and raised; an unknown one is refused.
    r = Run({"render", "song/song.json", "--limit", "hours=0.0001"});
    EXPECT_EQ(r.err, "tickrack: song/song.json: the song is 0.000277778 hours long; a song may be at most 0.0001 hours "
                     "(--limit hours=N raises this)\n");
    r = Run({"render", "song/song.json", "--limit", "bogus=3"});
    // The refusal names every known limit, so a typo gets the list of valid names.
    EXPECT_EQ(r.err, "tickrack: --limit 'bogus=3': unknown limit (hours, sources, machines, connections or state-bytes)\n");
}
