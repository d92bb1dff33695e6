/*
 * Parses --limit options into SongLimits and decides whether an output path lies inside a folder.
 * SetSongLimit splits the option at the first '='. It accepts hours as a positive finite real and
 * the four counts as integers of at least 1. IsInsideFolder resolves both paths, following links
 * and making them canonical, then compares them component by component.
 */
#include "song_rules.h"

#include <cmath>

#include "engine/host_error.h"
#include "output_file.h"
#include "engine/parameter_lookup.h"

namespace tickrack::host {

using namespace tickrack::engine;

void SetSongLimit(SongLimits& limits, const std::string& option) {
    const size_t equals = option.find('=');
    const std::string name = option.substr(0, equals);
    // Without '=', the value is empty, and the hours branch rejects an empty value.
    const std::string value = equals == std::string::npos ? std::string() : option.substr(equals + 1);
    const std::string where = "--limit " + Quoted(option);
    if (name == "hours") {
        char* end = nullptr;
        const double hours = std::strtod(value.c_str(), &end);
        // `!(hours > 0)` also rejects NaN, and isfinite rejects infinity. The check on `*end`
        // rejects trailing text such as "1.5h".
        if (value.empty() || *end != '\0' || !(hours > 0) || !std::isfinite(hours))
            throw HostError(where + ": hours must be a positive number");
        limits.hours = hours;
        return;
    }
    // The name selects which field to set, so a single integer parse serves all four counts.
    int64_t* count = name == "sources" ? &limits.sources
                     : name == "machines" ? &limits.machines
                     : name == "connections" ? &limits.connections
                     : name == "state-bytes" ? &limits.stateBytes
                                             : nullptr;
    if (count == nullptr)
        throw HostError(where + ": unknown limit (hours, sources, machines, connections or state-bytes)");
    const int64_t n = ParseInteger(value, where);
    if (n < 1) throw HostError(where + ": the limit must be at least 1");
    *count = n;
}

std::filesystem::path ResolvedDestination(const std::filesystem::path& path) {
    std::error_code ec;
    // weakly_canonical resolves the part of the path that exists. If it fails, the link-followed
    // absolute path is only normalized lexically.
    const std::filesystem::path target = FollowLinks(std::filesystem::absolute(path));
    std::filesystem::path resolved = std::filesystem::weakly_canonical(target, ec);
    return ec ? target.lexically_normal() : resolved;
}

bool IsInsideFolder(const std::filesystem::path& path, const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::weakly_canonical(std::filesystem::absolute(folder), ec);
    // The folder gets the same fallback as the destination, so both sides are compared in the same
    // form.
    if (ec) base = std::filesystem::absolute(folder).lexically_normal();
    const std::filesystem::path resolved = ResolvedDestination(path);
    // Compare component by component: "/out-other" does not lie inside "/out".
    auto b = base.begin();
    auto r = resolved.begin();
    for (; b != base.end(); ++b, ++r) {
        // A folder written with a trailing separator ends in an empty element. Stopping there
        // makes "/out/" behave like "/out".
        if (b->empty() && std::next(b) == base.end()) break;  // a trailing separator
        if (r == resolved.end() || *r != *b) return false;
    }
    // At least one component must follow the folder. "/out" is not inside "/out", but "/out/a.wav"
    // is.
    return r != resolved.end();
}

}  // namespace tickrack::host
