/*
 * Builds the JSON behind `info --json` and `list --json` with nlohmann's ordered_json, so keys
 * come out in the order they are inserted. MachineJson reads a machine's info tables and also asks
 * the live node for value texts at minimum, default and maximum, which is why it takes an
 * initialised MachineNode. MachineListJson reads only each catalog entry's library info and
 * creates no node. TypeName is used by both, so the two outputs name machine types the same way.
 */
#include "machine_json.h"

#include "engine/machine_node.h"
#include "engine/parameter_lookup.h"

namespace tickrack::host {

using namespace tickrack::engine;
using Json = nlohmann::ordered_json;

namespace {

// The machine's text for `value`, or null when it gives none.
Json ValueText(MachineNode& node, int index, int value) {
    // An empty text from the machine becomes JSON null, so a reader can tell "no text" apart from
    // a text.
    const std::string text = node.DescribeValue(index, value);
    return text.empty() ? Json(nullptr) : Json(text);
}

Json ParameterJson(MachineNode& node, int index) {
    // `index` runs over the globals first and then the track parameters, which is the layout of
    // parameterTable that MachineJson walks.
    const ParameterInfo& p = *node.info().parameterTable[index];
    // Any valueType other than WordParameter is reported as "byte". A null description pointer
    // becomes "", since a std::string cannot be built from a null pointer.
    return Json{{"index", index},
                {"name", p.name},
                {"type", p.valueType == WordParameter ? "word" : "byte"},
                {"min", p.minValue},
                {"max", p.maxValue},
                {"no_value", p.noValue},
                {"default", p.defaultValue},
                {"flags", p.flags},
                {"description", p.description != nullptr ? p.description : ""},
                {"texts",
                 {{"min", ValueText(node, index, p.minValue)},
                  {"default", ValueText(node, index, p.defaultValue)},
                  {"max", ValueText(node, index, p.maxValue)}}}};
}

// Any machine type other than ControlMachine is reported as "effect".
const char* TypeName(const MachineInfo& info) { return info.machineType == ControlMachine ? "control" : "effect"; }

}  // namespace

Json MachineJson(MachineNode& node) {
    const MachineInfo& info = node.info();
    Json out{{"display_name", info.displayName},
             {"library", node.library().path().string()},
             {"folder", node.library().folder()},
             {"short_name", info.shortName},
             {"author", info.author != nullptr ? info.author : ""},
             {"type", TypeName(info)},
             {"interface_version", info.interfaceVersion},
             {"mixes_inputs", (info.flags & InputMixingFlag) != 0}};
    // A maxTrackCount of 0 means the machine has no tracks, and "tracks" is then null rather than
    // a min/max object.
    out["tracks"] = info.maxTrackCount > 0 ? Json{{"min", info.minTrackCount}, {"max", info.maxTrackCount}} : Json(nullptr);
    const int globals = info.globalParameterCount;
    Json global = Json::array(), track = Json::array(), attributes = Json::array();
    for (int i = 0; i < globals; ++i) global.push_back(ParameterJson(node, i));
    // Track parameters follow the globals in the table. With 3 globals and 2 track parameters,
    // indices 3 and 4 go into the track array.
    for (int i = globals; i < globals + info.trackParameterCount; ++i) track.push_back(ParameterJson(node, i));
    for (int a = 0; a < info.attributeCount; ++a) {
        const AttributeInfo& attribute = *info.attributeTable[a];
        attributes.push_back(Json{{"index", a},
                                  {"name", attribute.name},
                                  {"min", attribute.minValue},
                                  {"max", attribute.maxValue},
                                  {"default", attribute.defaultValue}});
    }
    // The arrays are moved in after the scalar keys, so in the output they come after them.
    out["global_parameters"] = std::move(global);
    out["track_parameters"] = std::move(track);
    out["attributes"] = std::move(attributes);
    // The menu is filled from the info table alone, through MenuEntries.
    out["menu"] = MenuEntries(info);
    return out;
}

Json MachineListJson(MachineCatalog& catalog) {
    // Filled apart and added last: adding a key to an ordered_json moves its other members.
    Json path = Json::array(), machines = Json::array(), skipped = Json::array();
    for (const fs::path& dir : catalog.searchPath()) path.push_back(dir.string());
    for (const auto& entry : catalog.ListAll()) {
        // An entry without a library failed to load. Its error text goes into "skipped", and it is
        // left out of "machines".
        if (!entry.library) {
            skipped.push_back(entry.error);
            continue;
        }
        const MachineInfo& info = entry.library->info();
        machines.push_back(Json{{"folder", entry.library->folder()},
                                {"type", TypeName(info)},
                                {"interface_version", info.interfaceVersion},
                                {"short_name", info.shortName},
                                {"display_name", info.displayName},
                                {"author", info.author != nullptr ? info.author : ""},
                                {"library", entry.library->path().string()}});
    }
    // The keys come out in this order: search_path, machines, skipped.
    return Json{{"search_path", path}, {"machines", machines}, {"skipped", skipped}};
}

}  // namespace tickrack::host
