/*
 * Builds a machine's port list, in the order the header gives, from its descriptor alone, so the
 * ttl generator and the plug-in get the same indices. SymbolFrom turns names into identifiers, and
 * Builder keeps every symbol unique.
 */
#include "port_layout.h"

#include <cctype>
#include <set>

#include "engine/parameter_lookup.h"

namespace tickrack::lv2 {

namespace {

// An LV2 symbol (a C identifier) from a name: "Min/max gain (dB)" -> "min_max_gain_db".
std::string SymbolFrom(const std::string& prefix, const std::string& name) {
    std::string symbol = prefix;
    for (const char c : name) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            symbol += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        else if (!symbol.empty() && symbol.back() != '_')
            symbol += '_';
    }
    while (!symbol.empty() && symbol.back() == '_') symbol.pop_back();
    // A symbol may not begin with a digit. For example, "3 band" becomes "3_band", then
    // "p_3_band"; an empty or all-punctuation name gives "p_".
    if (symbol.empty() || std::isdigit(static_cast<unsigned char>(symbol.front()))) symbol = "p_" + symbol;
    return symbol;
}

class Builder {
public:
    void Add(PortSpec port) {
        // Names may repeat within a machine (or turn alike once cleaned): symbols may not.
        std::string symbol = port.symbol;
        // Repeats get numbered suffixes starting at 2, always built from the original symbol. For
        // example, two "gain" ports become "gain" and "gain_2".
        for (int n = 2; !used_.insert(symbol).second; ++n) symbol = port.symbol + "_" + std::to_string(n);
        port.symbol = symbol;
        layout.ports.push_back(std::move(port));
    }
    PortLayout layout;

private:
    std::set<std::string> used_;
};

PortSpec Control(PortKind kind, std::string symbol, std::string name, int index, int minimum, int maximum,
                 int defaultValue) {
    PortSpec p{kind, std::move(symbol), std::move(name)};
    p.index = index;
    p.minimum = minimum;
    p.maximum = maximum;
    p.defaultValue = defaultValue;
    return p;
}

}  // namespace

PortLayout LayOutPorts(const MachineInfo& info) {
    Builder b;
    // The input-mixing flag alone decides whether the ports are stereo.
    b.layout.stereo = (info.flags & InputMixingFlag) != 0;
    const std::vector<std::string> menu = engine::MenuEntries(info);
    for (size_t i = 0; i < menu.size(); ++i)
        if (menu[i] == AuxChannelEntry) b.layout.auxChannelEntry = static_cast<int>(i);

    const int channels = b.layout.stereo ? 2 : 1;
    const char* sides[2][2] = {{"in", "In"}, {"in_r", "In R"}};
    // A mono machine's input is "in"; in stereo the first side is renamed "in_l".
    if (channels == 2) sides[0][0] = "in_l", sides[0][1] = "In L";
    for (int c = 0; c < channels; ++c) b.Add(PortSpec{PortKind::AudioIn, sides[c][0], sides[c][1], c});
    if (b.layout.auxChannelEntry >= 0) b.Add(PortSpec{PortKind::SideChainIn, "aux_in", "Aux In"});
    for (int c = 0; c < channels; ++c)
        b.Add(PortSpec{PortKind::AudioOut, channels == 2 ? (c == 0 ? "out_l" : "out_r") : "out",
                       channels == 2 ? (c == 0 ? "Out L" : "Out R") : "Out", c});
    // The index is taken before Add, so it is the position the control port is about to get.
    b.layout.timePort = static_cast<int>(b.layout.ports.size());
    b.Add(PortSpec{PortKind::TimeIn, "control", "Control"});

    const int globals = info.globalParameterCount;
    for (int i = 0; i < globals; ++i) {
        const ParameterInfo& p = *info.parameterTable[i];
        b.Add(Control(PortKind::Parameter, SymbolFrom("", p.name), p.name, i, p.minValue, p.maxValue, p.defaultValue));
    }
    if (info.maxTrackCount > 0)
        b.Add(Control(PortKind::TrackCount, "tracks", "Tracks", 0, info.minTrackCount, info.maxTrackCount,
                      info.minTrackCount));
    // Track ports are laid out for every possible track, so the port count never depends on the
    // current track count. For example, 2 track parameters and at most 3 tracks give 6 ports.
    for (int t = 0; t < info.maxTrackCount && info.trackParameterCount > 0; ++t) {
        for (int i = globals; i < globals + info.trackParameterCount; ++i) {
            const ParameterInfo& p = *info.parameterTable[i];
            // Named as the command line writes a track parameter: NAME[TRACK].
            PortSpec port = Control(PortKind::Parameter, SymbolFrom("", p.name) + "_" + std::to_string(t),
                                    std::string(p.name) + "[" + std::to_string(t) + "]", i, p.minValue, p.maxValue,
                                    p.defaultValue);
            port.track = t;
            b.Add(std::move(port));
        }
    }
    for (int a = 0; a < info.attributeCount; ++a) {
        const AttributeInfo& attribute = *info.attributeTable[a];
        b.Add(Control(PortKind::Attribute, SymbolFrom("attr_", attribute.name), attribute.name, a, attribute.minValue,
                      attribute.maxValue, attribute.defaultValue));
    }
    // Each trigger ranges over 0..1, and its index is the menu position that RunCommand takes.
    for (size_t m = 0; m < menu.size(); ++m)
        b.Add(Control(PortKind::Command, SymbolFrom("menu_", menu[m]), menu[m], static_cast<int>(m), 0, 1, 0));
    return std::move(b.layout);
}

}  // namespace tickrack::lv2
