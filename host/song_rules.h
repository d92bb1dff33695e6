// What a song file may ask of the host that opens it.
//
// A song is a shared file (beside a bug report, in a forum post, in a sample pack), and
// whoever renders it runs it with their own rights. So by default a song writes only inside
// its output folder, names machines that are on the search path, and stays within limits far
// above any real song; the user lifts a rule for a song they trust with an option.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace tickrack::host {

struct SongLimits {
    double hours = 24;             // rendered length
    int64_t sources = 256;
    int64_t machines = 256;
    int64_t connections = 4096;
    int64_t stateBytes = 1 << 20;  // saved state handed to one machine's Init
};

struct SongRules {
    bool allowAnyPath = false;  // outputs and command texts may go anywhere
    SongLimits limits;
};

// Applies "NAME=VALUE" (hours, sources, machines, connections, state-bytes) of --limit.
// Throws HostError for an unknown name or a value that is not a positive number.
void SetSongLimit(SongLimits& limits, const std::string& option);

// The file `path` will really be written to: symbolic links followed, also the last one,
// whether or not what it points at exists yet.
std::filesystem::path ResolvedDestination(const std::filesystem::path& path);

// Whether `path` (absolute) lies inside `folder` (absolute) once both are resolved.
bool IsInsideFolder(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace tickrack::host
