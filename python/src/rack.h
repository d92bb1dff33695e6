// What a Python machine or chain holds: each machine's settings (library, attributes, track
// count, parameter values, automation, saved state) and the running engine made from them.
// The engine is made again from the settings on reset, or when the first piece of a stream
// comes at another sample rate; otherwise state and the tick position carry over.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/console.h"
#include "engine/machine_library.h"
#include "engine/parameter_lookup.h"
#include "engine/stream_runner.h"
#include "string_file.h"

namespace tickrack::python {

using namespace tickrack::engine;

// The samples of one piece as the caller holds them: `channels` rows of `frames` samples,
// float or double, with strides in elements.
struct PieceView {
    const void* data = nullptr;
    bool isDouble = false;
    int channels = 1;
    int64_t frames = 0;
    int64_t channelStride = 0;
    int64_t frameStride = 1;
};
// Where the output goes: `channels` rows of `frames`, contiguous, float or double.
struct PieceOut {
    void* data = nullptr;
    bool isDouble = false;
    int channels = 1;
};

struct Automation {
    int64_t tick;
    int index, track;
    int32_t value;
};

struct MachineSettings {
    std::shared_ptr<MachineLibrary> library;
    std::map<int, int32_t> attributes;
    std::optional<int> tracks;
    std::map<std::pair<int, int>, int32_t> values;  // (parameter, track) -> raw value from tick 0
    std::vector<Automation> automation;
    std::optional<std::vector<uint8_t>> state;
};

class Rack {
public:
    Rack(std::vector<std::string> searchDirs, int bpm, int ticksPerBeat, bool flushDenormals);
    ~Rack();

    // Loads a machine by folder, short or display name, or path; returns its position.
    int Add(const std::string& what);
    std::shared_ptr<MachineLibrary> Find(const std::string& what) { return catalog_.Find(what); }
    // A machine with the settings (and, if given, the saved state) of another rack's.
    int AddCopy(const MachineSettings& settings);
    size_t size() const { return settings_.size(); }
    const MachineSettings& settings(int machine) const { return settings_.at(static_cast<size_t>(machine)); }
    const std::vector<std::string>& searchDirs() const { return searchDirs_; }
    int bpm() const { return timing_.bpm; }
    int ticksPerBeat() const { return timing_.ticksPerBeat; }
    bool flushDenormals() const { return flushDenormals_; }
    void SetTiming(int bpm, int ticksPerBeat);

    // Names and texts as the command line takes them; HostError with its message otherwise.
    ParameterRef FindParameter(int machine, const std::string& key);
    int32_t ResolveValue(int machine, const ParameterRef& ref, const std::string& text);
    int32_t CheckValue(int machine, const ParameterRef& ref, int64_t raw);
    // From the next tick on, and from tick 0 after a reset.
    void SetParameter(int machine, const ParameterRef& ref, int32_t value);
    int32_t Parameter(int machine, const ParameterRef& ref) const;
    // Values at ticks counted from the start of the stream; none may lie before nextTick().
    void Automate(int machine, const std::vector<Automation>& changes);
    void ClearAutomation(int machine);
    int FindAttribute(int machine, const std::string& key);
    void SetAttribute(int machine, int index, int64_t value);
    int32_t Attribute(int machine, int index);
    void SetTracks(int machine, int count);
    int Tracks(int machine);

    std::string DescribeValue(int machine, int index, int value);
    std::string Info(int machine);
    // Runs a menu entry now; returns the texts it showed.
    std::string Command(int machine, const std::string& entry, std::optional<int> auxChannel);
    std::vector<uint8_t> Save(int machine);
    MachineNode& Node(int machine);

    // Renders one piece; `out` has outputChannels(piece.channels) rows of piece.frames. Call
    // without the Python lock. Throws HostError when the piece cannot continue the stream.
    void Prepare(int rate, int channels, bool reset);
    int outputChannels();
    void Process(const PieceView& piece, PieceOut out);
    // An audio file through the machines as `tickrack run` renders it, from tick 0, written in
    // the input's encoding in the container OUTPUT's extension names. Returns OUTPUT.
    std::string ProcessFile(const fs::path& input, const fs::path& output);
    void Reset();
    int64_t tick();
    int64_t nextTick();
    int64_t framesRendered();
    int samplesPerTick();

    // Texts shown since the last call (what the command line prints on standard output),
    // and the warnings (each without the "tickrack: warning: " prefix).
    std::string TakeTexts();
    std::vector<std::string> TakeWarnings();

    std::mutex& mutex() { return mutex_; }

private:
    StreamRunner& Runner();
    template <class Read, class Write>
    void Render(int64_t frames, Read&& read, Write&& write);
    void Rebuild(int rate);
    void CheckIndex(int machine) const;
    void WarnOfNonFinite();

    std::vector<std::string> searchDirs_;
    MachineCatalog catalog_;
    Timing timing_;
    bool flushDenormals_;
    std::vector<MachineSettings> settings_;
    StringFile texts_, warnings_;
    Console console_;
    std::unique_ptr<StreamRunner> runner_;
    bool hasControl_ = false;
    int64_t inputNonFinite_ = 0;
    std::vector<int64_t> machineNonFinite_;
    std::mutex mutex_;
};

// The process-wide host objects of the outside libraries (the aux bus's channel editor, the
// message box sink, the broadcast listeners) serve one user at a time: a menu command or a
// song render holds this lock while it has them.
std::mutex& SharedHostObjects();

// The machine folders searched after the given ones: the one installed beside the module,
// else the build tree's.
std::vector<fs::path> DefaultMachineFolders();
// `given`, then DefaultMachineFolders().
std::vector<fs::path> SearchPath(const std::vector<std::string>& given);

}  // namespace tickrack::python
