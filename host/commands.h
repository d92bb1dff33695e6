// The commands of tickrack. Each returns the process's exit status and reports bad input by
// throwing HostError.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host_session.h"
#include "song_rules.h"

namespace tickrack::host {

// tickrack list [--json]
int ListMachines(HostSession& session, bool json);

// tickrack info MACHINE [--json]
int ShowMachineInfo(HostSession& session, const std::string& machine, bool json);

// tickrack run MACHINE IN OUT ...
struct RunRequest {
    std::string machine;
    std::string input;
    std::string output;
    std::vector<std::string> settings;    // NAME=VALUE or NAME=VALUE@TICK
    std::vector<std::string> attributes;  // NAME=VALUE
    std::optional<int> tracks;
    std::vector<std::string> commands;    // menu entries run after the render
    int bpm = 120;
    int ticksPerBeat = 4;
    std::string format;                   // default: from OUT's extension
    std::optional<int> bits;              // default: the input's
    bool isFloat = false;
    int blockFrames = MaxBlockFrames;     // longest processing block (1..256)
};
int RunMachine(HostSession& session, const RunRequest& request);

// tickrack render SONG [--out DIR] [--save | --save-as FILE]
struct RenderRequest {
    std::string song;
    std::string outputFolder;  // outputs named relative to this folder instead of the song's
    bool save = false;
    std::string saveAs;
    SongRules rules;  // what the song may ask for
};
int RenderSong(HostSession& session, const RenderRequest& request);

// tickrack demo [--out DIR]
int RunDemo(HostSession& session, const std::string& folder);

}  // namespace tickrack::host
