// The built-in demo: a song of test signals through every machine that is built.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/machine_library.h"

namespace tickrack::host {

using namespace tickrack::engine;

// The demo song as JSON, for the machines in `built` (any of the seven, in any order).
// Outputs and the analysis report are named relative to the song file.
std::string DemoSongJson(const std::vector<std::shared_ptr<MachineLibrary>>& built);

}  // namespace tickrack::host
