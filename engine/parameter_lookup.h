// Finding a machine's parameters, attributes and menu entries by what a user writes, and
// the syntax of settings on the command line: NAME[TRACK]=VALUE@TICK.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "contract/descriptor.h"

namespace tickrack::engine {

struct ParameterRef {
    int index = 0;  // in the parameter table: globals first, then track parameters
    int track = 0;  // for track parameters
};

// Whether two names are equal ignoring the case of ASCII letters.
bool SameIgnoringCase(const std::string& a, const std::string& b);

// "Cutoff", "Gain[2]", "7" or "7[2]": by name (exact, then ignoring case) or by index. A
// track parameter without [TRACK] means track 0. Throws HostError naming `machine`.
ParameterRef FindParameter(const MachineInfo& info, const std::string& key, const std::string& machine);
// By name or index.
int FindAttribute(const MachineInfo& info, const std::string& key, const std::string& machine);
// By menu text (exact, then ignoring case) or index.
int FindCommand(const MachineInfo& info, const std::string& entry, const std::string& machine);

// The value as an int32, or a HostError when it lies outside the parameter's range.
int32_t CheckedParameterValue(const ParameterInfo& p, int64_t value, const std::string& machine);
int32_t CheckedAttributeValue(const AttributeInfo& a, int64_t value, const std::string& machine);

// Throws HostError naming `machine` when `count` lies outside the machine's track range.
void CheckTrackCount(const MachineInfo& info, int count, const std::string& machine);

// The menu entries of `commandList` (none when it is null).
std::vector<std::string> MenuEntries(const MachineInfo& info);

// Decimal or 0x-prefixed hexadecimal, optionally negative. Throws HostError for anything else.
int64_t ParseInteger(const std::string& text, const std::string& what);
// The same, or nothing when `text` is not such a number.
std::optional<int64_t> TryParseInteger(const std::string& text);

// A parameter value as a user writes it: a raw whole number, or a text on the machine's own
// scale, as its DescribeValue shows it. A text picks the raw value whose text equals it
// (ignoring case and spaces: "Highpass", "ASR (5)"), else the one whose leading number lies
// nearest with the same unit ("-20 dB", "350ms", "5:1", "50%"); the lowest such raw value
// wins a tie. `describe` gives the machine's text for a raw value ("" for none). Throws
// HostError naming `machine` when nothing fits or a raw value lies outside the range.
int32_t ResolveParameterValue(const ParameterInfo& p, const std::string& text,
                              const std::function<std::string(int32_t)>& describe, const std::string& machine);

// --set NAME=VALUE or NAME=VALUE@TICK (the value goes out at that tick, default 0); the name
// may contain '=' and '@', the last '=' separates the value. The value is kept as written and
// resolved once the machine is loaded (ResolveParameterValue).
struct SettingAtTick {
    std::string key;
    std::string value;
    int64_t tick = 0;
};
SettingAtTick ParseSetOption(const std::string& text);

}  // namespace tickrack::engine
