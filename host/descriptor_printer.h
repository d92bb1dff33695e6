// What `tickrack info` prints: a machine's whole descriptor, with the machine's own texts for
// each parameter's minimum, default and maximum.
#pragma once

#include <string>

namespace tickrack::engine {
class MachineNode;
}

namespace tickrack::host {

using engine::MachineNode;

// `node` has been through Init (and SetTrackCount when it has tracks), so that its
// DescribeValue may be asked.
std::string DescribeMachine(MachineNode& node);

}  // namespace tickrack::host
