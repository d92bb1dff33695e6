/*
 * Writes the two Turtle documents of a machine's LV2 bundle as text. ManifestTurtle names the
 * plug-in's URI and binary and points the host to <folder>.ttl. PluginTurtle describes the plug-in
 * and gives one port entry per PortSpec, in layout order. For control ports it calls WriteControl,
 * which reads the node's parameter table and value texts, so the node must already be initialised.
 * Quoted turns every free text into a Turtle string literal.
 */
#include "turtle.h"

#include <map>
#include <sstream>

#include "engine/machine_node.h"
#include "uris.h"

namespace tickrack::lv2 {

namespace {

// Parameters with at most this many values (type and mode switches) list them as scale points.
constexpr int MaxScalePoints = 16;

// Quote and backslash get a backslash, and a newline becomes the two-character escape. Carriage
// return and tab become a space so the literal stays on one line. For example, say "hi" becomes
// "say \"hi\"".
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        if (c == '\r' || c == '\t') {
            out += ' ';
            continue;
        }
        out += c;
    }
    return out + "\"";
}

// The host's menu category for each machine; any other machine is a plain plug-in.
const char* PluginClass(const std::string& folder) {
    // Built once on first call and keyed by the exact folder name. An unknown folder, or an empty
    // one, falls back to lv2:Plugin.
    static const std::map<std::string, const char*> classes = {
        {"protection", "lv2:DynamicsPlugin"}, {"parametric_eq", "lv2:ParaEQPlugin"},
        {"expander", "lv2:ExpanderPlugin"},   {"orba", "lv2:MultiEQPlugin"},
        {"eq7", "lv2:MultiEQPlugin"},         {"two_pole_filter", "lv2:FilterPlugin"}};
    const auto found = classes.find(folder);
    return found != classes.end() ? found->second : "lv2:Plugin";
}

const char* const Prefixes =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix log: <http://lv2plug.in/ns/ext/log#> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix time: <http://lv2plug.in/ns/ext/time#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n"
    "@prefix work: <http://lv2plug.in/ns/ext/worker#> .\n\n";

// Appends to a port entry whose last statement the caller left open, so every addition starts with
// " ;". Command, TrackCount and Attribute ports return early with a fixed comment. Only parameter
// ports use port.index, as a row of parameterTable.
void WriteControl(std::ostringstream& out, engine::MachineNode& node, const PortSpec& port) {
    out << " ;\n        lv2:default " << port.defaultValue << " ;\n        lv2:minimum " << port.minimum
        << " ;\n        lv2:maximum " << port.maximum << " ;\n        lv2:portProperty lv2:integer";
    if (port.kind == PortKind::Command) {
        out << ", lv2:toggled, pprops:trigger ;\n        rdfs:comment "
            << Quoted("Runs the menu entry \"" + port.name + "\"; its texts go to the host's log");
        return;
    }
    if (port.kind == PortKind::TrackCount) {
        out << " ;\n        rdfs:comment " << Quoted("Number of tracks in use");
        return;
    }
    if (port.kind == PortKind::Attribute) {
        out << " ;\n        rdfs:comment " << Quoted("Attribute, applied between blocks when it changes");
        return;
    }
    // Reached only for parameter ports, whose index must lie inside the node's parameter table.
    const ParameterInfo& p = *node.info().parameterTable[port.index];
    if (p.description != nullptr && *p.description != '\0') out << " ;\n        rdfs:comment " << Quoted(p.description);
    // A range spanning 16 or more steps gets no scale points. For example, 0..15 (difference 15)
    // lists 16 values, while 0..16 lists none.
    if (port.maximum - port.minimum >= MaxScalePoints) return;
    // Points go to a separate stream because whether lv2:enumeration comes first is known only
    // once every value has been asked for.
    std::ostringstream points;
    int named = 0;
    for (int v = port.minimum; v <= port.maximum; ++v) {
        const std::string text = node.DescribeValue(port.index, v);
        // A value whose text is empty gets no scale point and keeps the port from being an
        // enumeration.
        if (text.empty()) continue;
        points << " ;\n        lv2:scalePoint [ rdfs:label " << Quoted(text) << " ; rdf:value " << v << " ]";
        ++named;
    }
    // Every value named: a host may offer the switch as a list of its texts.
    if (named == port.maximum - port.minimum + 1) out << " ;\n        lv2:portProperty lv2:enumeration";
    out << points.str();
}

}  // namespace

// The manifest gives only the URI, the binary name and the pointer to the full description; ports
// and names live in <folder>.ttl.
std::string ManifestTurtle(const std::string& folder) {
    std::ostringstream out;
    out << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
        << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n\n"
        << "<" << PluginUri(folder) << ">\n    a lv2:Plugin ;\n    lv2:binary <" << BinaryName(folder)
        << "> ;\n    rdfs:seeAlso <" << folder << ".ttl> .\n";
    return out.str();
}

std::string PluginTurtle(engine::MachineNode& node, const PortLayout& layout, const std::string& folder) {
    const MachineInfo& info = node.info();
    std::ostringstream out;
    // A null author is written as an empty name. The comment joins the display and short names.
    out << Prefixes << "<" << PluginUri(folder) << ">\n    a lv2:Plugin, " << PluginClass(folder) << ", doap:Project ;\n"
        << "    doap:name " << Quoted(info.displayName) << " ;\n"
        << "    doap:maintainer [ foaf:name " << Quoted(info.author != nullptr ? info.author : "") << " ] ;\n"
        << "    rdfs:comment " << Quoted(std::string(info.displayName) + " (" + info.shortName +
                                       "), a tickrack machine run by its own library") << " ;\n"
        << "    lv2:optionalFeature urid:map, log:log, work:schedule ;\n"
        << "    lv2:extensionData state:interface, work:interface ;\n"
        << "    lv2:port ";
    // Ports form one comma-separated object list of lv2:port, each in its own blank node.
    for (size_t i = 0; i < layout.ports.size(); ++i) {
        const PortSpec& port = layout.ports[i];
        // Only the first port omits the comma.
        out << (i == 0 ? "[\n" : " , [\n");
        // Every kind not named here is a control port, which the later isControl test then fills
        // in.
        switch (port.kind) {
            case PortKind::AudioIn:
            case PortKind::SideChainIn: out << "        a lv2:InputPort, lv2:AudioPort"; break;
            case PortKind::AudioOut: out << "        a lv2:OutputPort, lv2:AudioPort"; break;
            case PortKind::TimeIn:
                out << "        a lv2:InputPort, atom:AtomPort ;\n        atom:bufferType atom:Sequence ;\n"
                    << "        atom:supports time:Position ;\n        lv2:designation lv2:control";
                break;
            default: out << "        a lv2:InputPort, lv2:ControlPort"; break;
        }
        // The LV2 index is the position in layout.ports, so the host's port numbers follow the
        // layout's order.
        out << " ;\n        lv2:index " << i << " ;\n        lv2:symbol " << Quoted(port.symbol)
            << " ;\n        lv2:name " << Quoted(port.name);
        if (port.kind == PortKind::SideChainIn)
            out << " ;\n        lv2:portProperty lv2:isSideChain, lv2:connectionOptional ;\n        rdfs:comment "
                << Quoted("Fed to the aux-bus channel the machine listens to (modes keyed by the aux channel)");
        if (port.kind == PortKind::TimeIn)
            out << " ;\n        lv2:portProperty lv2:connectionOptional ;\n        rdfs:comment "
                << Quoted("The host's transport: beats per minute set the tick length");
        // The port entry is left open here so WriteControl can add statements before it is closed.
        if (port.isControl()) WriteControl(out, node, port);
        out << "\n    ]";
    }
    // Ends the plug-in's single statement after the last port; with no ports the lv2:port object
    // would be missing.
    out << " .\n";
    return out.str();
}

}  // namespace tickrack::lv2
