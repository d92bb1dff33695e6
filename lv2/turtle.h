// The Turtle documents of a machine's bundle, written from its own descriptor and value
// texts: manifest.ttl and <folder>.ttl.
#pragma once

#include <string>

#include "port_layout.h"

namespace tickrack::engine {
class MachineNode;
}

namespace tickrack::lv2 {

std::string ManifestTurtle(const std::string& folder);

// `node` has been through Init (and SetTrackCount when it has tracks), so that its
// DescribeValue gives the texts for the scale points.
std::string PluginTurtle(engine::MachineNode& node, const PortLayout& layout, const std::string& folder);

}  // namespace tickrack::lv2
