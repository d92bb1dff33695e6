// What `tickrack info --json` and `tickrack list --json` print: the same facts as the text
// forms, as JSON for other programs (parameter ranges, defaults, no-values, flags, the
// machine's texts at minimum, default and maximum, attributes, menu).
#pragma once

#include <nlohmann/json.hpp>

#include "engine/machine_library.h"

namespace tickrack::engine {
class MachineNode;
}

namespace tickrack::host {

using engine::MachineNode;

// `node` has been through Init (and SetTrackCount when it has tracks), as for DescribeMachine.
nlohmann::ordered_json MachineJson(MachineNode& node);

// The search path, every machine found and every library skipped.
nlohmann::ordered_json MachineListJson(engine::MachineCatalog& catalog);

}  // namespace tickrack::host
