/*
 * Turns text into machine indices and values: parameter names with an optional [TRACK], attribute
 * names, menu entries, whole numbers in decimal or hex, and value texts matched against the
 * machine's own descriptions. Every name goes through FindName, which tries an exact match, then a
 * case-insensitive one, then a numeric index. Each failure throws HostError naming the machine
 * and, where there are any, listing the choices. ParseSetOption splits NAME=VALUE@TICK into text
 * parts for these lookups.
 */
#include "parameter_lookup.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "host_error.h"

namespace tickrack::engine {

namespace {

bool AllDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names) text += (text.empty() ? "" : ", ") + Quoted(n);
    return text;
}

// The position of `key` among `names`: exact first, then ignoring case, then as an index.
int FindName(const std::vector<std::string>& names, const std::string& key) {
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == key) return static_cast<int>(i);
    for (size_t i = 0; i < names.size(); ++i)
        if (SameIgnoringCase(key, names[i])) return static_cast<int>(i);
    // At most five digits keeps atoi within int range. Names are tried first, so a parameter
    // literally named "2" wins over index 2.
    if (AllDigits(key) && key.size() < 6) {
        const int index = std::atoi(key.c_str());
        if (index < static_cast<int>(names.size())) return index;
    }
    return -1;
}

// Globals come first, then track parameters, which is the index order of parameterTable and of the
// indices FindParameter returns.
std::vector<std::string> ParameterNames(const MachineInfo& info) {
    std::vector<std::string> names;
    for (int i = 0; i < info.globalParameterCount + info.trackParameterCount; ++i)
        names.emplace_back(info.parameterTable[i]->name);
    return names;
}

}  // namespace

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

ParameterRef FindParameter(const MachineInfo& info, const std::string& key, const std::string& machine) {
    std::string name = key;
    int track = 0;
    bool trackGiven = false;
    // For "Cutoff[3]", name is "Cutoff" and track is 3. rfind makes "a[b][2]" name "a[b]". A
    // missing '[' or an empty "[]" leaves no digits and throws.
    if (!key.empty() && key.back() == ']') {
        const size_t open = key.rfind('[');
        const std::string digits = open == std::string::npos ? "" : key.substr(open + 1, key.size() - open - 2);
        if (!AllDigits(digits) || digits.size() > 4)
            throw HostError(Quoted(key) + ": the track in [TRACK] must be a number");
        name = key.substr(0, open);
        track = std::atoi(digits.c_str());
        trackGiven = true;
    }
    const std::vector<std::string> names = ParameterNames(info);
    const int index = FindName(names, name);
    if (index < 0)
        throw HostError(machine + " has no parameter " + Quoted(name) + " (parameters: " + Joined(names) + ")");
    if (index < info.globalParameterCount) {
        if (trackGiven)
            throw HostError(Quoted(names[index]) + " of " + machine + " is a global parameter and takes no [TRACK]");
        return {index, 0};
    }
    // A track parameter given without [TRACK] uses track 0.
    if (track >= info.maxTrackCount)
        throw HostError(machine + " has no track " + std::to_string(track) + " (tracks " +
                        RangeText(0, info.maxTrackCount - 1) + ")");
    return {index, track};
}

int FindAttribute(const MachineInfo& info, const std::string& key, const std::string& machine) {
    std::vector<std::string> names;
    for (int i = 0; i < info.attributeCount; ++i) names.emplace_back(info.attributeTable[i]->name);
    const int index = FindName(names, key);
    if (index < 0) {
        if (names.empty()) throw HostError(machine + " has no attributes (asked for " + Quoted(key) + ")");
        throw HostError(machine + " has no attribute " + Quoted(key) + " (attributes: " + Joined(names) + ")");
    }
    return index;
}

int FindCommand(const MachineInfo& info, const std::string& entry, const std::string& machine) {
    const std::vector<std::string> entries = MenuEntries(info);
    const int index = FindName(entries, entry);
    if (index < 0) {
        if (entries.empty()) throw HostError(machine + " has no menu (asked for " + Quoted(entry) + ")");
        throw HostError(machine + " has no menu entry " + Quoted(entry) + " (menu: " + Joined(entries) + ")");
    }
    return index;
}

int32_t CheckedParameterValue(const ParameterInfo& p, int64_t value, const std::string& machine) {
    // The check is done in int64 before narrowing, so a value beyond int32 is rejected rather than
    // truncated.
    if (value < p.minValue || value > p.maxValue)
        throw HostError("value " + std::to_string(value) + " is outside the range " + RangeText(p.minValue, p.maxValue) +
                        " of " + Quoted(p.name) + " of " + machine);
    return static_cast<int32_t>(value);
}

int32_t CheckedAttributeValue(const AttributeInfo& a, int64_t value, const std::string& machine) {
    if (value < a.minValue || value > a.maxValue)
        throw HostError("value " + std::to_string(value) + " is outside the range " + RangeText(a.minValue, a.maxValue) +
                        " of attribute " + Quoted(a.name) + " of " + machine);
    return static_cast<int32_t>(value);
}

std::vector<std::string> MenuEntries(const MachineInfo& info) {
    std::vector<std::string> entries;
    if (info.commandList == nullptr) return entries;
    // For "A\nB" the entries are "A" and "B". A trailing newline adds a final empty entry, and an
    // empty list gives one empty entry.
    std::string list(info.commandList);
    size_t start = 0;
    for (;;) {
        const size_t end = list.find('\n', start);
        entries.push_back(list.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return entries;
}

int64_t ParseInteger(const std::string& text, const std::string& what) {
    const std::optional<int64_t> value = TryParseInteger(text);
    if (!value) throw HostError(what + ": " + Quoted(text) + " is not a whole number");
    return *value;
}

std::optional<int64_t> TryParseInteger(const std::string& text) {
    const char* begin = text.c_str();
    const bool negative = *begin == '-';
    const char* digits = negative ? begin + 1 : begin;
    // "-0x10" gives -16. digits[1] is read only after digits[0] is '0', so it is never past the
    // terminator.
    const bool hex = digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    const char* first = hex ? digits + 2 : digits;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(first, &end, hex ? 16 : 10);
    // The isxdigit test rejects what strtoll would otherwise skip or accept, such as " 5", "+5",
    // "-" or "0x-1". A decimal text with a letter stops strtoll early and fails the *end test. A
    // magnitude above LLONG_MAX gives ERANGE, so "-9223372036854775808" is rejected.
    if (*first == '\0' || !std::isxdigit(static_cast<unsigned char>(*first)) || *end != '\0' || errno == ERANGE)
        return std::nullopt;
    return negative ? -value : value;
}

namespace {

// Lower case without white space, so that "4.00000: 1" and "4:1" share the unit ":1".
std::string Folded(const std::string& text) {
    std::string folded;
    for (const char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)))
            folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

// A text's leading number and what follows it (folded), or nothing without a number.
std::optional<std::pair<double, std::string>> NumberAndUnit(const std::string& text) {
    const std::string folded = Folded(text);
    char* end = nullptr;
    const double number = std::strtod(folded.c_str(), &end);
    // "inf" and "nan" parse with strtod but are not counted as numbers.
    if (end == folded.c_str() || !std::isfinite(number)) return std::nullopt;
    return std::make_pair(number, std::string(end));
}

}  // namespace

int32_t ResolveParameterValue(const ParameterInfo& p, const std::string& text,
                              const std::function<std::string(int32_t)>& describe, const std::string& machine) {
    // A whole number always means the raw value, even when some value's text reads as that number.
    if (const std::optional<int64_t> raw = TryParseInteger(text)) return CheckedParameterValue(p, *raw, machine);

    const std::string wanted = Folded(text);
    const auto wantedNumber = NumberAndUnit(text);
    std::optional<int32_t> nearest;
    double nearestDistance = 0.0;
    // Each value from min to max is described once, so the cost grows with the range. An exact
    // folded text returns at once. Otherwise the nearest number with the same unit wins: "2.5 ms"
    // against "2.00 ms" and "3.00 ms" ties at 0.5, and the strict < keeps the lower value.
    for (int32_t v = p.minValue; v <= p.maxValue; ++v) {
        const std::string shown = describe(v);
        if (shown.empty()) continue;
        if (Folded(shown) == wanted) return v;
        if (!wantedNumber) continue;
        const auto number = NumberAndUnit(shown);
        if (!number || number->second != wantedNumber->second) continue;
        const double distance = std::fabs(number->first - wantedNumber->first);
        if (!nearest || distance < nearestDistance) {
            nearest = v;
            nearestDistance = distance;
        }
    }
    if (nearest) return *nearest;
    throw HostError(Quoted(text) + " is neither a whole number nor a value text of " + Quoted(p.name) + " of " + machine +
                    " (tickrack info shows its texts)");
}

SettingAtTick ParseSetOption(const std::string& text) {
    // The last '=' splits the text, so a name may contain '='. In "Cutoff=10@64", the key is
    // "Cutoff", the value is "10" and the tick is 64. The first '@' of the value starts the tick.
    const size_t equals = text.rfind('=');
    if (equals == std::string::npos || equals == 0)
        throw HostError(Quoted(text) + " is not NAME=VALUE or NAME=VALUE@TICK");
    SettingAtTick setting;
    setting.key = text.substr(0, equals);
    std::string value = text.substr(equals + 1);
    const size_t at = value.find('@');
    if (at != std::string::npos) {
        setting.tick = ParseInteger(value.substr(at + 1), "tick in " + Quoted(text));
        if (setting.tick < 0) throw HostError("tick in " + Quoted(text) + " is negative");
        value = value.substr(0, at);
    }
    if (value.empty() || value.front() == ' ' || value.back() == ' ')
        throw HostError(Quoted(text) + " has no value after '='");
    setting.value = value;
    return setting;
}

void CheckTrackCount(const MachineInfo& info, int count, const std::string& machine) {
    // Both bounds are inclusive.
    if (count < info.minTrackCount || count > info.maxTrackCount)
        throw HostError(machine + " takes " + RangeText(info.minTrackCount, info.maxTrackCount) + " tracks, not " +
                        std::to_string(count));
}

}  // namespace tickrack::engine
