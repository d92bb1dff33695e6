/*
 * Builds the demo song as ordered JSON text, so keys are written in the order they are set. Four
 * test sources feed the first built effect, each further built effect takes the previous one's
 * output, and each gets its own WAV output. Effects missing from `built` are skipped and the chain
 * closes over the gap. Broadcast, when built, joins the machines with automation but no
 * connection. Protection adds an analysis report, and "About" menu entries run at the end.
 */
#include "demo_song.h"

#include <nlohmann/json.hpp>

#include "engine/parameter_lookup.h"

namespace tickrack::host {

using namespace tickrack::engine;

namespace {

using Json = nlohmann::ordered_json;

// The effects in the order the demo chains them, each with its first values and changes
// along the way (tick, parameter values).
struct DemoEffect {
    const char* folder;
    Json parameters;
    std::vector<std::pair<int, Json>> automation;
};

// Chain order is the order of this list; parameter values are the machines' raw values, not
// display units.
std::vector<DemoEffect> Effects() {
    return {
        {"parametric_eq", {{"LPF-Gain", 36000}}, {{32, {{"HPF-Gain", 24000}}}}},
        {"eq7", {{"1 kHz", 40000}}, {}},
        // ORBA's gains are factors of value / 120: 120 passes a band unchanged.
        {"orba", {{"Low Gain", 150}, {"Mid Gain", 120}, {"High Gain", 120}}, {{32, {{"High Gain", 90}}}}},
        {"two_pole_filter", {{"CutOff", 60}, {"Inertia", 8}}, {{16, {{"CutOff", 200}}}, {40, {{"CutOff", 100}}}}},
        {"expander", {{"Ratio", 16000}}, {}},
        {"protection", Json::object(), {}},
    };
}

constexpr int DemoTicks = 64;  // 8 seconds at 120 bpm and 4 ticks per beat

}  // namespace

std::string DemoSongJson(const std::vector<std::shared_ptr<MachineLibrary>>& built) {
    // Looks a folder up in `built` by name; nullptr means that machine is not built and everything
    // about it is left out of the song.
    const auto find = [&](const std::string& folder) -> const MachineLibrary* {
        for (const auto& library : built)
            if (library->folder() == folder) return library.get();
        return nullptr;
    };

    Json song;
    song["comment"] = "tickrack demo: test signals through every machine that is built";
    song["timing"] = {{"rate", 44100}, {"bpm", 120}, {"ticks_per_beat", 4}};
    song["length"] = {{"ticks", DemoTicks}};
    song["sources"] = Json::array({
        {{"name", "bass"}, {"signal", "sine"}, {"frequency", 55}, {"level_db", -18}},
        {{"name", "lead"}, {"signal", "sweep"}, {"from", 200}, {"to", 4000}, {"level_db", -20}},
        {{"name", "hiss"}, {"signal", "noise"}, {"level_db", -36}, {"seed", 7}},
        {{"name", "beat"}, {"signal", "click"}, {"level_db", -12}},
    });
    Json machines = Json::array(), connections = Json::array(), automation = Json::array(),
         commands = Json::array(), outputs = Json::array();

    // The last effect put into the chain; while empty, the next built effect is the first and
    // takes the four sources directly.
    std::string previous;
    for (const DemoEffect& effect : Effects()) {
        const MachineLibrary* library = find(effect.folder);
        if (library == nullptr) continue;
        Json machine = {{"name", effect.folder}, {"machine", effect.folder}};
        if (!effect.parameters.empty()) machine["parameters"] = effect.parameters;
        machines.push_back(machine);
        if (previous.empty()) {
            for (const auto& [source, amp] : {std::pair<const char*, double>{"bass", 1.0}, {"lead", 0.7}, {"hiss", 0.5}, {"beat", 0.8}})
                connections.push_back({{"from", source}, {"to", effect.folder}, {"amp", amp}});
        } else {
            connections.push_back({{"from", previous}, {"to", effect.folder}});
        }
        for (const auto& [tick, values] : effect.automation)
            automation.push_back({{"tick", tick}, {"machine", effect.folder}, {"set", values}});
        // One output per effect, named after its folder, so each stage of the chain can be heard
        // on its own.
        outputs.push_back({{"file", std::string(effect.folder) + ".wav"}, {"from", effect.folder}});
        previous = effect.folder;
    }
    // With no effect built, the song still gets one output, taken straight from the "bass" source.
    if (previous.empty()) outputs.push_back({{"file", "sources.wav"}, {"from", "bass"}});

    // Broadcast gets no connection; its parameters change at ticks 8 and 24 through automation
    // alone.
    if (find("broadcast") != nullptr) {
        machines.push_back({{"name", "broadcast"}, {"machine", "broadcast"}});
        automation.push_back({{"tick", 8}, {"machine", "broadcast"}, {"set", {{"Command", 1}, {"Byte 1", 10}}}});
        automation.push_back({{"tick", 24},
                              {"machine", "broadcast"},
                              {"set", {{"Channel", 6}, {"Command", 2}, {"Time", 500}, {"Word 1", 1000}}}});
    }
    // Protection's analysis is asked for once the render ends and written to analysis.txt beside
    // the song.
    if (find("protection") != nullptr)
        commands.push_back({{"tick", "end"}, {"machine", "protection"}, {"command", "Show analysis"}, {"output", "analysis.txt"}});
    // Every machine's about box or text, at the end.
    for (const auto& library : built) {
        if (find(library->folder()) == nullptr) continue;
        // rfind with position 0 only matches at the start, so this keeps the entries that begin
        // with "About".
        for (const std::string& entry : MenuEntries(library->info()))
            if (entry.rfind("About", 0) == 0)
                commands.push_back({{"tick", "end"}, {"machine", library->folder()}, {"command", entry}});
    }

    song["machines"] = machines;
    song["connections"] = connections;
    song["automation"] = automation;
    song["commands"] = commands;
    song["outputs"] = outputs;
    // Two-space indentation and a final newline, as written to demo.json.
    return song.dump(2) + "\n";
}

}  // namespace tickrack::host
