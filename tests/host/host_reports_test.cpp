// What tickrack reports about itself: --stats, and info/list as JSON.
#include <cmath>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tickrack_runner.h"

using namespace tickrack::test;
using Json = nlohmann::json;

using Reports = TickrackTest;

namespace {

const char* const Machines[] = {"protection", "parametric_eq", "expander", "orba", "eq7", "two_pole_filter", "broadcast"};

// `value` with the machine's text, as info prints it: 32768 "0.0dB", or 32768 alone.
std::string WithText(const Json& value, const Json& text) {
    return std::to_string(value.get<int>()) + (text.is_null() ? "" : " \"" + text.get<std::string>() + "\"");
}

// The text of `tickrack info`, written out again from its JSON.
std::string InfoTextFromJson(const Json& m) {
    std::ostringstream out;
    out << m["display_name"].get<std::string>() << "\n"
        << "  library      " << m["library"].get<std::string>() << "\n"
        << "  folder name  " << m["folder"].get<std::string>() << "\n"
        << "  short name   " << m["short_name"].get<std::string>() << "\n"
        << "  author       " << m["author"].get<std::string>() << "\n"
        << "  type         " << (m["type"] == "control" ? "control (no audio)" : "effect") << ", interface version "
        << m["interface_version"].get<int>() << (m["mixes_inputs"].get<bool>() ? ", mixes its own inputs" : "") << "\n";
    if (!m["tracks"].is_null())
        out << "  tracks       " << m["tracks"]["min"].get<int>() << ".." << m["tracks"]["max"].get<int>() << "\n";
    const auto parameters = [&](const Json& list) {
        for (const Json& p : list) {
            out << "  " << p["index"].get<int>() << "  \"" << p["name"].get<std::string>() << "\"  "
                << p["type"].get<std::string>() << " " << p["min"].get<int>() << ".." << p["max"].get<int>()
                << ", no-value " << p["no_value"].get<int>() << ", default " << p["default"].get<int>() << ", flags "
                << p["flags"].get<int>() << "\n";
            if (!p["description"].get<std::string>().empty()) out << "      " << p["description"].get<std::string>() << "\n";
            out << "      min " << WithText(p["min"], p["texts"]["min"]) << ", default "
                << WithText(p["default"], p["texts"]["default"]) << ", max " << WithText(p["max"], p["texts"]["max"])
                << "\n";
        }
    };
    out << "\nGlobal parameters (" << m["global_parameters"].size() << "):\n";
    parameters(m["global_parameters"]);
    if (!m["track_parameters"].empty()) {
        out << "\nTrack parameters (" << m["track_parameters"].size() << " per track; set them as NAME[TRACK]):\n";
        parameters(m["track_parameters"]);
    }
    if (!m["attributes"].empty()) {
        out << "\nAttributes (" << m["attributes"].size() << "):\n";
        for (const Json& a : m["attributes"])
            out << "  " << a["index"].get<int>() << "  \"" << a["name"].get<std::string>() << "\"  "
                << a["min"].get<int>() << ".." << a["max"].get<int>() << ", default " << a["default"].get<int>() << "\n";
    }
    out << "\nMenu:" << (m["menu"].empty() ? " none" : "") << "\n";
    for (size_t i = 0; i < m["menu"].size(); ++i) out << "  " << i << "  \"" << m["menu"][i].get<std::string>() << "\"\n";
    return out.str();
}

}  // namespace

// info --json holds everything info prints: written out again it is the same text.
TEST_F(Reports, InfoJsonParsesAndEqualsWhatInfoPrints) {
    std::vector<std::string> names{"host_probe"};
    for (const char* m : Machines)
        if (MachineBuilt(m)) names.push_back(m);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const RunResult text = Run({"info", name});
        const RunResult json = Run({"info", name, "--json"});
        ASSERT_EQ(text.status, 0) << text.err;
        ASSERT_EQ(json.status, 0) << json.err;
        const Json parsed = Json::parse(json.out);
        EXPECT_EQ(parsed["folder"], name);
        EXPECT_EQ(InfoTextFromJson(parsed), text.out);
    }
}

TEST_F(Reports, ListJsonNamesWhatListPrints) {
    const RunResult text = Run({"list"});
    const RunResult json = Run({"list", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.err, text.err);  // the skipped library, on standard error as well
    const Json parsed = Json::parse(json.out);
    ASSERT_EQ(parsed["skipped"].size(), 1u);
    size_t lines = 0;
    for (const Json& m : parsed["machines"]) {
        char line[256];
        std::snprintf(line, sizeof line, "%-18s %-8s %-4d %-12s %s (%s)\n", m["folder"].get<std::string>().c_str(),
                      m["type"].get<std::string>().c_str(), m["interface_version"].get<int>(),
                      m["short_name"].get<std::string>().c_str(), m["display_name"].get<std::string>().c_str(),
                      m["author"].get<std::string>().c_str());
        EXPECT_TRUE(Contains(text.out, line)) << line;
        ++lines;
    }
    EXPECT_EQ(lines + 3, Lines(text.out).size());  // and the search path, a blank line, the heading
}

// --stats: one row per machine and for reading, writing and the host; the times add up to
// the total, the shares to 100 %, and each real-time factor is the audio's length over the time.
TEST_F(Reports, StatsSharesAddUpToTheWhole) {
    WriteWav16(dir / "in.wav", 1, 44100, std::vector<int>(3 * 5512, 1000));
    WriteText(dir / "song.json", R"({"sources": [{"name": "in", "file": "in.wav"}],
        "machines": [{"name": "a", "machine": "host_probe"}, {"name": "b", "machine": "host_probe"}],
        "connections": [{"from": "in", "to": "a"}, {"from": "a", "to": "b"}],
        "outputs": [{"file": "out.wav", "from": "b"}]})");
    const RunResult plain = Run({"render", "song.json"});
    EXPECT_FALSE(Contains(plain.out, "stats:"));  // off unless asked for
    const RunResult r = Run({"render", "song.json", "--stats"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    size_t at = 0;
    while (at < lines.size() && lines[at].rfind("stats: ", 0) != 0) ++at;
    ASSERT_LT(at, lines.size()) << r.out;
    double audio = 0, total = 0, factor = 0;
    ASSERT_EQ(std::sscanf(lines[at].c_str(), "stats: %lf s of audio in %lf s (%lfx real time)", &audio, &total, &factor), 3);
    EXPECT_NEAR(audio, 3 * 5512 / 44100.0, 0.0005);
    std::vector<std::string> parts;
    double seconds = 0, shares = 0;
    for (size_t i = at + 2; i < lines.size(); ++i) {
        char name[64] = {};
        double time = 0, share = 0, rt = 0;
        ASSERT_EQ(std::sscanf(lines[i].c_str() + 2, "%40[^\n] %lf %lf%% %lf", name, &time, &share, &rt), 4) << lines[i];
        std::string part = name;
        part.erase(part.find_last_not_of(' ') + 1);
        parts.push_back(part);
        seconds += time;
        shares += share;
        if (time > 1e-5) {  // the time is printed to 1 us, which bounds how well the factor follows from it
            EXPECT_NEAR(rt, audio / time, audio / time * (0.51e-6 / time) + 0.1) << part;
        }
    }
    EXPECT_EQ(parts, (std::vector<std::string>{"a (Host Probe)", "b (Host Probe)", "reading", "writing", "host"}));
    EXPECT_NEAR(seconds, total, 5 * 0.5e-6);  // each time rounded to 1 us
    EXPECT_NEAR(shares, 100.0, 5 * 0.005);    // each share rounded to 0.01 %
}

// run --json: standard output is one JSON document with the outputs and their clipping
// counts, the texts machines showed, the notes and the warnings (also on standard error).
TEST_F(Reports, RunJsonIsOneDocumentWithOutputsClippingTextsAndWarnings) {
    std::vector<int> samples;
    for (int i = 0; i < 2 * 5512; ++i) samples.push_back(i % 3 == 0 ? 32700 : -1000);
    WriteWav16(dir / "in.wav", 1, 44100, samples);
    const RunResult r = Run({"run", "host_probe", "in.wav", "out.wav", "--set", "Offset=100", "--set",
                             "Track Offset[1]=7", "--command", "Report", "--json", "--stats"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Json summary = Json::parse(r.out);
    // The probe adds Offset and Mark (5): every 32700 passes full scale, once per three frames.
    ASSERT_EQ(summary["outputs"].size(), 1u);
    const Json& out = summary["outputs"][0];
    EXPECT_EQ(out["file"], "out.wav");
    EXPECT_EQ(out["frames"], 2 * 5512);
    EXPECT_EQ(out["clipped_samples"], (2 * 5512 + 2) / 3);
    EXPECT_EQ(out["bits"], 16);
    ASSERT_EQ(summary["texts"].size(), 1u);
    EXPECT_EQ(summary["texts"][0]["from"], "host_probe (Host Probe)");
    EXPECT_TRUE(Contains(summary["texts"][0]["text"].get<std::string>(), "ticks=2 ")) << summary["texts"][0];
    ASSERT_EQ(summary["warnings"].size(), 1u);
    EXPECT_TRUE(Contains(r.err, "tickrack: warning: " + summary["warnings"][0].get<std::string>() + "\n")) << r.err;
    EXPECT_EQ(summary["notes"][0], "wrote out.wav (wav 16-bit, mono, 44100 Hz, 0.250 s); " +
                                       std::to_string((2 * 5512 + 2) / 3) + " samples clipped");
    double shares = 0;
    for (const Json& part : summary["stats"]["parts"]) shares += part["share"].get<double>();
    EXPECT_NEAR(shares, 1.0, 1e-9);
}

// The bash completion knows the machines found and the parameter names of the machine given
// to run; the man page holds every option that --help shows.
TEST_F(Reports, CompletionAndManPageFollowTheCommandLine) {
    const std::string complete =
        "$TICKRACK completion bash > c.bash && bash -c '. ./c.bash; t() { COMP_WORDS=(\"$@\"); "
        "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=(); _tickrack; printf \"%s|\" \"${COMPREPLY[@]}\"; echo; }; ";
    const RunResult r = RunShell(complete + "t tickrack info host_; t tickrack run host_probe a b --set Tr; t tickrack ma'",
                                 dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "host_probe|\nTrack\\ Offset=|Track\\ Word=|\nmanpage|\n");

    const RunResult man = Run({"manpage"});
    ASSERT_EQ(man.status, 0) << man.err;
    for (const std::string command : {"", "run", "render", "info"}) {
        std::vector<std::string> args{command, "--help"};
        if (command.empty()) args.erase(args.begin());
        const RunResult help = Run(args);
        std::istringstream lines(help.out);
        for (std::string line; std::getline(lines, line);) {
            const size_t at = line.find("--");
            if (line.rfind("  ", 0) != 0 || at == std::string::npos || at > 6) continue;
            const std::string option = line.substr(at + 2, line.find_first_of(" ,", at) - at - 2);
            std::string roff;  // dashes are minus signs in roff
            for (const char c : option) roff += c == '-' ? std::string("\\-") : std::string(1, c);
            EXPECT_TRUE(Contains(man.out, "\\fB\\-\\-" + roff + "\\fR")) << command << " --" << option;
        }
    }
}
