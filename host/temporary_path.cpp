/*
 * Builds the one temporary name ".NAME.tickrack-PID.tmp" beside `path`. Because the name has no
 * counter, it is the same for each call with that path within a process.
 */
#include "temporary_path.h"

#include <unistd.h>

#include <string>

namespace tickrack::host {

std::filesystem::path TemporaryPathBeside(const std::filesystem::path& path) {
    const std::filesystem::path parent = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    return parent / ("." + path.filename().string() + ".tickrack-" + std::to_string(getpid()) + ".tmp");
}

}  // namespace tickrack::host
