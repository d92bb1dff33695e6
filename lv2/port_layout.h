// The ports of a machine's LV2 plug-in, from its descriptor: the one list that both the
// .ttl generator and the plug-in read, so the indices they use cannot disagree.
//
//   audio in (mono, or L and R for a machine on the input-mixing layer), the side-chain
//   input of a machine with an aux-channel editor, audio out, the atom input that carries
//   the host's transport, then one control per global parameter, the track count and every
//   track parameter of every possible track, one per attribute, one trigger per menu entry.
#pragma once

#include <string>
#include <vector>

#include "contract/descriptor.h"

namespace tickrack::lv2 {

enum class PortKind { AudioIn, SideChainIn, AudioOut, TimeIn, Parameter, TrackCount, Attribute, Command };

struct PortSpec {
    PortKind kind;
    std::string symbol;
    std::string name;
    int index = 0;  // parameter (globals first), attribute, menu entry or audio channel
    int track = 0;  // for track parameters
    int minimum = 0, maximum = 0, defaultValue = 0;  // for controls
    bool isControl() const { return kind >= PortKind::Parameter; }
};

// The menu entry through which a machine asks for an aux-bus channel; such a machine gets a
// side-chain input fed to the channel it listens to.
constexpr const char* AuxChannelEntry = "Set AuxChannel";

struct PortLayout {
    std::vector<PortSpec> ports;
    bool stereo = false;         // audio in and out as L and R
    int auxChannelEntry = -1;    // menu index of AuxChannelEntry; -1: no side chain
    int timePort = -1;           // index of the atom input
};

PortLayout LayOutPorts(const MachineInfo& info);

}  // namespace tickrack::lv2
