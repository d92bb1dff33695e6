// A song: sources, machines, connections, automation, commands, aux-bus feeds and outputs.
// Names of parameters, attributes and menu entries are kept as written; they are resolved
// against each machine's descriptor when the song is set up for rendering.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "audio_file.h"
#include "signal_generators.h"
#include "tail.h"
#include "engine/timing.h"

namespace tickrack::host {

using namespace tickrack::engine;

namespace fs = std::filesystem;

// "NAME", "NAME[TRACK]" or a parameter's index, and the value as written: a raw whole number,
// or for parameters a text on the machine's own scale (resolved when the machine is loaded).
using Setting = std::pair<std::string, std::string>;

struct SourceSpec {
    std::string name;
    fs::path file;                      // an audio file, or
    std::optional<SignalSpec> signal;   // a test signal
    // An audio stream opened already (standard input, "-"): read as it comes, its length
    // known only when it ends.
    std::shared_ptr<AudioReader> stream;
};

struct MachineSpec {
    std::string name;     // the node's name in the song
    std::string machine;  // folder name, short name, display name or path
    std::optional<int> tracks;
    std::vector<Setting> attributes;         // before Init
    std::vector<Setting> parameters;         // values of the first tick
    std::optional<std::vector<uint8_t>> state;  // saved state handed to Init
};

struct ConnectionSpec {
    std::string from, to;
    double amplitude = 1.0;
};

// Changes that reach a machine at the start of a tick.
struct AutomationSpec {
    int64_t tick = 0;
    std::string machine;
    std::vector<Setting> set;         // parameter values of this tick
    std::vector<Setting> attributes;  // followed by AttributesChanged
    std::optional<int> tracks;        // SetTrackCount
};

// A menu command at the start of a tick (no tick: after the last one), or an aux channel
// dropped there.
struct CommandSpec {
    std::optional<int64_t> tick;
    std::string machine;
    std::string command;                // menu entry text or index
    fs::path output;                    // texts the command shows are also written here
    std::optional<int> auxChannel;      // the answer if the command asks for an aux channel
    std::optional<int> dropAuxChannel;  // instead of a command
};

struct AuxFeedSpec {
    int channel = 0;
    std::string from;  // a source
};

struct OutputSpec {
    fs::path file;
    std::string from;
    std::optional<AudioFormat> format;  // default: from the file's extension, 16-bit
    std::optional<int> channels;        // default: what the node makes
};

struct Song {
    fs::path path;  // the song file, if any; relative paths in it are taken from its folder
    // Read from a song file: its machines come from the search path only (a path elsewhere
    // would load and run any library). Songs made from the command line load any path given.
    bool sharedFile = false;
    Timing timing;
    std::optional<int64_t> lengthTicks;
    std::optional<double> lengthSeconds;
    std::optional<TailSpec> tail;  // rendering on after the length, sources silent
    std::vector<SourceSpec> sources;
    std::vector<MachineSpec> machines;
    std::vector<ConnectionSpec> connections;
    std::vector<AutomationSpec> automation;
    std::vector<CommandSpec> commands;
    std::vector<AuxFeedSpec> auxFeeds;
    std::vector<OutputSpec> outputs;
};

}  // namespace tickrack::host
