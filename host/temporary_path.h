// Where a file is written before it is renamed into place, so that a failed render leaves
// no half-written output behind.
#pragma once

#include <filesystem>

namespace tickrack::host {

// ".NAME.tickrack-PID.tmp" in the folder of `path` (the current folder for a bare name).
std::filesystem::path TemporaryPathBeside(const std::filesystem::path& path);

}  // namespace tickrack::host
