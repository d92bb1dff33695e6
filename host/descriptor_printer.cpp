/*
 * Produces the text of `tickrack info`: identity lines, then global parameters, track parameters,
 * attributes and menu entries, in that order. Each parameter shows its raw range and flags. Its
 * minimum, default and maximum are then passed through the node's DescribeValue, so the machine's
 * own wording stands beside each number. Global and track parameters share one parameterTable, and
 * the track entries follow the globals.
 */
#include "descriptor_printer.h"

#include <sstream>

#include "engine/machine_node.h"
#include "engine/parameter_lookup.h"

namespace tickrack::host {

using namespace tickrack::engine;

namespace {

// `value` with the machine's text for it, if it has one: 32768 "0.0dB".
std::string ValueWithText(MachineNode& node, int index, int value) {
    // An empty text means the machine gives none for that value, and the bare number is printed.
    const std::string text = node.DescribeValue(index, value);
    return text.empty() ? std::to_string(value) : std::to_string(value) + " \"" + text + "\"";
}

void PrintParameter(std::ostringstream& out, MachineNode& node, int index) {
    const ParameterInfo& p = *node.info().parameterTable[index];
    // Any value type other than WordParameter is printed as "byte".
    out << "  " << index << "  \"" << p.name << "\"  " << (p.valueType == WordParameter ? "word" : "byte") << " "
        << p.minValue << ".." << p.maxValue << ", no-value " << p.noValue << ", default " << p.defaultValue
        << ", flags " << p.flags << "\n";
    // A null or empty description prints no line at all.
    if (p.description != nullptr && *p.description != '\0') out << "      " << p.description << "\n";
    out << "      min " << ValueWithText(node, index, p.minValue) << ", default "
        << ValueWithText(node, index, p.defaultValue) << ", max " << ValueWithText(node, index, p.maxValue) << "\n";
}

}  // namespace

std::string DescribeMachine(MachineNode& node) {
    const MachineInfo& info = node.info();
    std::ostringstream out;
    out << info.displayName << "\n";
    out << "  library      " << node.library().path().string() << "\n";
    out << "  folder name  " << node.library().folder() << "\n";
    out << "  short name   " << info.shortName << "\n";
    out << "  author       " << (info.author != nullptr ? info.author : "") << "\n";
    out << "  type         " << (info.machineType == ControlMachine ? "control (no audio)" : "effect")
        << ", interface version " << info.interfaceVersion;
    if (info.flags & InputMixingFlag) out << ", mixes its own inputs";
    out << "\n";
    // The track range appears only for machines whose maxTrackCount is above zero.
    if (info.maxTrackCount > 0) out << "  tracks       " << info.minTrackCount << ".." << info.maxTrackCount << "\n";

    const int globals = info.globalParameterCount;
    out << "\nGlobal parameters (" << globals << "):\n";
    for (int i = 0; i < globals; ++i) PrintParameter(out, node, i);
    if (info.trackParameterCount > 0) {
        out << "\nTrack parameters (" << info.trackParameterCount << " per track; set them as NAME[TRACK]):\n";
        // Track parameters take the indexes right after the globals. For example, 3 globals and 2
        // track parameters print indexes 3 and 4, once, not once per track.
        for (int i = globals; i < globals + info.trackParameterCount; ++i) PrintParameter(out, node, i);
    }
    if (info.attributeCount > 0) {
        out << "\nAttributes (" << info.attributeCount << "):\n";
        for (int a = 0; a < info.attributeCount; ++a) {
            const AttributeInfo& attribute = *info.attributeTable[a];
            out << "  " << a << "  \"" << attribute.name << "\"  " << attribute.minValue << ".." << attribute.maxValue
                << ", default " << attribute.defaultValue << "\n";
        }
    }
    const std::vector<std::string> menu = MenuEntries(info);
    out << "\nMenu:" << (menu.empty() ? " none" : "") << "\n";
    // Menu entries are numbered from 0 in MenuEntries order; an empty menu prints " none" on the
    // heading line.
    for (size_t i = 0; i < menu.size(); ++i) out << "  " << i << "  \"" << menu[i] << "\"\n";
    return out.str();
}

}  // namespace tickrack::host
