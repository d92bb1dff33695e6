/*
 * Rack keeps its machines' settings as the lasting record and builds a StreamRunner from them. The
 * runner is dropped and rebuilt from those settings whenever the chain, the timing or the sample
 * rate changes. Parameter changes are recorded and scheduled at the runner's next tick. Attribute
 * and track changes rebuild the runner while nothing has rendered, and are scheduled at the next
 * tick after that. Audio from arrays or files is turned into interleaved host-scale floats block
 * by block and back, and each render then reports newly seen non-finite samples as warnings.
 */
#include "rack.h"

#include <dlfcn.h>

#include <algorithm>

#include "engine/aux_bus_link.h"
#include "engine/broadcast_log.h"
#include "engine/host_error.h"
#include "engine/message_box_sink.h"
#include "engine/parameter_lookup.h"
#include "host/audio_file.h"
#include "host/descriptor_printer.h"

namespace tickrack::python {

namespace {

using host::HostFullScale;  // file and array full scale 1.0 inside the host

// One block of a piece, converted to the host's interleaved samples at host scale, as a float
// file is read: each sample as a float, times 32768.
template <class T>
void ReadBlock(const PieceView& piece, float* interleaved, int64_t offset, int frames) {
    const T* data = static_cast<const T*>(piece.data);
    for (int c = 0; c < piece.channels; ++c) {
        // Adding offset times frameStride moves to the block's first frame inside each channel's
        // row. Channel 1 of a C-ordered (2, N) array starts N samples in.
        const T* row = data + c * piece.channelStride + offset * piece.frameStride;
        for (int f = 0; f < frames; ++f)
            interleaved[f * piece.channels + c] = static_cast<float>(row[f * piece.frameStride]) * HostFullScale;
    }
}

// And back, as a float file is written: each sample divided by 32768.
template <class T>
void WriteBlock(const PieceOut& out, int64_t frames, const float* interleaved, int64_t offset, int count) {
    T* data = static_cast<T*>(out.data);
    for (int c = 0; c < out.channels; ++c) {
        // The output array is C-ordered (channels, frames), so channel c starts at c * frames.
        // Here frames is the whole piece, and offset is where this block begins.
        T* row = data + c * frames + offset;
        for (int f = 0; f < count; ++f) row[f] = static_cast<T>(interleaved[f * out.channels + c] / HostFullScale);
    }
}

}  // namespace

// One process-wide mutex shared by every Rack. It is held around commands and around renders of
// chains with a control machine.
std::mutex& SharedHostObjects() {
    static std::mutex lock;
    return lock;
}

std::vector<fs::path> DefaultMachineFolders() {
    Dl_info info{};
    // dladdr gives the path of the shared object that holds this function, which is the extension
    // module itself. If that fails, the list is empty.
    if (dladdr(reinterpret_cast<void*>(&DefaultMachineFolders), &info) == 0 || info.dli_fname == nullptr) return {};
    const fs::path here = fs::path(info.dli_fname).parent_path();
    std::error_code ec;
    // Filesystem errors go into ec and count as the folder being absent.
    if (fs::is_directory(here / "machines", ec)) return {here / "machines"};  // installed
    return {(here / ".." / ".." / "machines").lexically_normal()};             // build/python/tickrack
}

std::vector<fs::path> SearchPath(const std::vector<std::string>& given) {
    // The given folders come first in the list, ahead of the default ones.
    std::vector<fs::path> path(given.begin(), given.end());
    for (const fs::path& p : DefaultMachineFolders()) path.push_back(p);
    return path;
}

// The rate starts at 44100; Prepare rebuilds at the rate of the first piece.
Rack::Rack(std::vector<std::string> searchDirs, int bpm, int ticksPerBeat, bool flushDenormals)
    : searchDirs_(std::move(searchDirs)),
      catalog_(SearchPath(searchDirs_)),
      timing_{44100, bpm, ticksPerBeat},
      flushDenormals_(flushDenormals),
      console_(texts_.file(), warnings_.file()) {
    SamplesPerTick(timing_);  // checks bpm and ticks per beat
}

Rack::~Rack() = default;

int Rack::Add(const std::string& what) {
    MachineSettings settings;
    settings.library = catalog_.Find(what);
    return AddCopy(settings);
}

// Appends the settings and rebuilds the whole chain, so the new machine loads at once. On any
// failure the entry is removed and the runner dropped, and the next use rebuilds from what
// remains. Returns the new machine's index.
int Rack::AddCopy(const MachineSettings& settings) {
    settings_.push_back(settings);
    try {
        Rebuild(timing_.rate);
    } catch (...) {
        settings_.pop_back();
        runner_.reset();
        throw;
    }
    return static_cast<int>(settings_.size() - 1);
}

void Rack::SetTiming(int bpm, int ticksPerBeat) {
    const Timing timing{timing_.rate, bpm, ticksPerBeat};
    // The timing is checked before the started-stream test, so bad values are reported even on a
    // started stream.
    SamplesPerTick(timing);
    // Before any frame has rendered, the rebuild below applies the new timing from tick 0.
    if (runner_ && runner_->framesRendered() > 0)
        throw HostError("the timing of a stream that has begun cannot change; reset it first");
    timing_ = timing;
    Rebuild(timing_.rate);
}

void Rack::CheckIndex(int machine) const {
    if (machine < 0 || static_cast<size_t>(machine) >= settings_.size())
        throw HostError("no machine " + std::to_string(machine) + " in the chain");
}

MachineNode& Rack::Node(int machine) {
    CheckIndex(machine);
    return Runner().node(static_cast<size_t>(machine));
}

StreamRunner& Rack::Runner() {
    // The runner is built lazily: on first use, and again after AddCopy has dropped it.
    if (!runner_) Rebuild(timing_.rate);
    return *runner_;
}

void Rack::Rebuild(int rate) {
    // The old runner is destroyed before the new one is built, so the two chains never exist at
    // once.
    runner_.reset();
    timing_.rate = rate;
    std::vector<StreamMachine> machines;
    hasControl_ = false;
    for (const MachineSettings& s : settings_) {
        StreamMachine m;
        m.name = s.library->folder();
        m.library = s.library;
        m.attributes.assign(s.attributes.begin(), s.attributes.end());
        m.tracks = s.tracks;
        m.state = s.state;
        machines.push_back(std::move(m));
        hasControl_ = hasControl_ || s.library->info().machineType == ControlMachine;
    }
    runner_ = std::make_unique<StreamRunner>(machines, timing_, console_);
    for (size_t i = 0; i < settings_.size(); ++i) {
        const int m = static_cast<int>(i);
        // Recorded values are scheduled at tick 0 and automation at its own ticks, so a rebuilt
        // runner replays every setting from the start.
        for (const auto& [key, value] : settings_[i].values)
            runner_->Schedule(0, m, StreamRunner::EventKind::Parameter, key.first, key.second, value);
        for (const Automation& a : settings_[i].automation)
            runner_->Schedule(a.tick, m, StreamRunner::EventKind::Parameter, a.index, a.track, a.value);
    }
    // The new runner's guards start from zero, so the counts WarnOfNonFinite compares against
    // start from zero too.
    inputNonFinite_ = 0;
    machineNonFinite_.assign(settings_.size(), 0);
}

ParameterRef Rack::FindParameter(int machine, const std::string& key) {
    MachineNode& node = Node(machine);
    return engine::FindParameter(node.info(), key, node.label());
}

int32_t Rack::ResolveValue(int machine, const ParameterRef& ref, const std::string& text) {
    MachineNode& node = Node(machine);
    return ResolveParameterValue(*node.info().parameterTable[ref.index], text,
                                 [&](int32_t v) { return node.DescribeValue(ref.index, v); }, node.label());
}

int32_t Rack::CheckValue(int machine, const ParameterRef& ref, int64_t raw) {
    MachineNode& node = Node(machine);
    return CheckedParameterValue(*node.info().parameterTable[ref.index], raw, node.label());
}

void Rack::SetParameter(int machine, const ParameterRef& ref, int32_t value) {
    CheckIndex(machine);
    // The value is recorded in the settings so that a later rebuild schedules it at tick 0.
    settings_[static_cast<size_t>(machine)].values[{ref.index, ref.track}] = value;
    StreamRunner& runner = Runner();
    // nextTick is the first tick not yet rendered, so the change takes effect from the next
    // rendered tick.
    runner.Schedule(runner.nextTick(), machine, StreamRunner::EventKind::Parameter, ref.index, ref.track, value);
}

int32_t Rack::Parameter(int machine, const ParameterRef& ref) const {
    CheckIndex(machine);
    const auto& values = settings_[static_cast<size_t>(machine)].values;
    const auto it = values.find({ref.index, ref.track});
    if (it != values.end()) return it->second;
    return settings_[static_cast<size_t>(machine)].library->info().parameterTable[ref.index]->defaultValue;
}

void Rack::Automate(int machine, const std::vector<Automation>& changes) {
    CheckIndex(machine);
    StreamRunner& runner = Runner();
    for (const Automation& a : changes) {
        if (a.tick < 0) throw HostError("automation at tick " + std::to_string(a.tick) + ": ticks count from 0");
        // Every tick is checked before any change is recorded, so a bad entry leaves the
        // automation untouched.
        if (a.tick < runner.nextTick())
            throw HostError("automation at tick " + std::to_string(a.tick) + ": the stream has rendered up to tick " +
                            std::to_string(runner.nextTick()) + "; reset it to automate earlier ticks");
    }
    auto& automation = settings_[static_cast<size_t>(machine)].automation;
    for (const Automation& a : changes) {
        automation.push_back(a);
        // Each change is both kept in the settings, for rebuilds, and scheduled in the running
        // stream.
        runner.Schedule(a.tick, machine, StreamRunner::EventKind::Parameter, a.index, a.track, a.value);
    }
}

void Rack::ClearAutomation(int machine) {
    CheckIndex(machine);
    settings_[static_cast<size_t>(machine)].automation.clear();
    // After rendering has begun, no rebuild happens, so events already scheduled still play in
    // this stream. Only later rebuilds lose them.
    if (runner_ && runner_->framesRendered() == 0) Rebuild(timing_.rate);
}

int Rack::FindAttribute(int machine, const std::string& key) {
    MachineNode& node = Node(machine);
    return engine::FindAttribute(node.info(), key, node.label());
}

void Rack::SetAttribute(int machine, int index, int64_t value) {
    MachineNode& node = Node(machine);
    // The value is range-checked against the attribute's table entry before it is stored.
    const int32_t checked = CheckedAttributeValue(*node.info().attributeTable[index], value, node.label());
    settings_[static_cast<size_t>(machine)].attributes[index] = checked;
    // Node() above has made sure a runner exists.
    if (runner_->framesRendered() == 0) {
        Rebuild(timing_.rate);  // before Init, as a song's attributes
    } else {
        runner_->Schedule(runner_->nextTick(), machine, StreamRunner::EventKind::Attribute, index, 0, checked);
    }
}

int32_t Rack::Attribute(int machine, int index) {
    CheckIndex(machine);
    const MachineSettings& s = settings_[static_cast<size_t>(machine)];
    const auto it = s.attributes.find(index);
    return it != s.attributes.end() ? it->second : s.library->info().attributeTable[index]->defaultValue;
}

void Rack::SetTracks(int machine, int count) {
    MachineNode& node = Node(machine);
    const MachineInfo& info = node.info();
    // Asking for zero tracks on a machine without tracks is accepted and changes nothing.
    if (info.maxTrackCount == 0 && count == 0) return;  // a machine without tracks is never told a count
    CheckTrackCount(info, count, node.label());
    settings_[static_cast<size_t>(machine)].tracks = count;
    if (runner_->framesRendered() == 0) {
        Rebuild(timing_.rate);
    } else {
        runner_->Schedule(runner_->nextTick(), machine, StreamRunner::EventKind::Tracks, 0, 0, count);
    }
}

int Rack::Tracks(int machine) {
    CheckIndex(machine);
    const MachineSettings& s = settings_[static_cast<size_t>(machine)];
    // Unset tracks report the machine's minimum track count.
    return s.tracks.value_or(s.library->info().minTrackCount);
}

std::string Rack::DescribeValue(int machine, int index, int value) { return Node(machine).DescribeValue(index, value); }

std::string Rack::Info(int machine) { return host::DescribeMachine(Node(machine)); }

std::string Rack::Command(int machine, const std::string& entry, std::optional<int> auxChannel) {
    MachineNode& node = Node(machine);
    const int index = FindCommand(node.info(), entry, node.label());
    // The shared lock is held for the whole command. The message-box sink and aux link exist only
    // for the duration of this call.
    std::lock_guard<std::mutex> bus(SharedHostObjects());
    MessageBoxSink boxes(console_);
    // Channel queries are answered with the given aux channel, or with the machine's current one
    // when none was given.
    AuxBusLink aux([&](const char*, int current) { return auxChannel.value_or(current); });
    // Capture brackets the command, so the text returned is only what this command printed.
    console_.StartCapture();
    node.Command(index);
    return console_.TakeCapture();
}

std::vector<uint8_t> Rack::Save(int machine) { return Node(machine).Save(); }

void Rack::Prepare(int rate, int channels, bool reset) {
    if (channels != 1 && channels != 2)
        throw HostError("audio has " + std::to_string(channels) + " channels; machines take mono and stereo");
    // A rebuild happens on reset, on first use, or on a new rate or channel count. A new rate or
    // channel count is refused once frames have rendered. Example: after rendering mono at 44100
    // Hz, a stereo piece at 48000 Hz without reset throws; before any rendering it silently
    // rebuilds.
    if (reset || !runner_) {
        Rebuild(rate);
    } else if (rate != timing_.rate || (runner_->started() && channels != runner_->inputChannels())) {
        if (runner_->framesRendered() > 0)
            throw HostError("the stream so far is " + std::string(runner_->inputChannels() == 2 ? "stereo" : "mono") +
                            " at " + std::to_string(timing_.rate) + " Hz; a piece " +
                            (channels == 2 ? "in stereo" : "in mono") + " at " + std::to_string(rate) +
                            " Hz starts a new one: pass reset=True");
        Rebuild(rate);
    }
    // Start fixes the input channel count that later pieces are compared against.
    if (!runner_->started()) runner_->Start(channels);
}

int Rack::outputChannels() { return Runner().outputChannels(); }

template <class Read, class Write>
void Rack::Render(int64_t frames, Read&& read, Write&& write) {
    StreamRunner& runner = Runner();
    // The broadcast log writes what the control machine says into the texts buffer, tagged through
    // the runner's tick pointer.
    if (hasControl_) {
        // A control machine speaks on the broadcast channels while it renders.
        std::lock_guard<std::mutex> bus(SharedHostObjects());
        BroadcastLog log(texts_.file(), runner.tickPointer());
        runner.Process(frames, flushDenormals_, read, write);
    } else {
        runner.Process(frames, flushDenormals_, read, write);
    }
    WarnOfNonFinite();
}

void Rack::Process(const PieceView& piece, PieceOut out) {
    // The output channel count comes from the runner, replacing whatever the caller put there.
    out.channels = Runner().outputChannels();
    Render(
        piece.frames,
        [&](float* in, int64_t offset, int frames) {
            if (piece.isDouble) ReadBlock<double>(piece, in, offset, frames);
            else ReadBlock<float>(piece, in, offset, frames);
        },
        [&](const float* result, int64_t offset, int frames) {
            if (out.isDouble) WriteBlock<double>(out, piece.frames, result, offset, frames);
            else WriteBlock<float>(out, piece.frames, result, offset, frames);
        });
}

std::string Rack::ProcessFile(const fs::path& input, const fs::path& output) {
    host::AudioReader reader(input);
    const std::string container = host::ContainerForPath(output);
    if (container.empty())
        throw HostError("cannot tell the format of " + Quoted(output.string()) + " from its name");
    // Passing reset as true starts each file as its own stream.
    Prepare(reader.rate(), reader.channels(), true);  // every file is a stream of its own
    const int channels = reader.channels();
    host::AudioWriter writer(output, host::FormatLike(reader.format(), container), outputChannels(), reader.rate(),
                             reader.frames());
    Render(
        reader.frames(),
        [&](float* in, int64_t, int frames) {
            // A negative read counts as nothing read. The rest of the block is zero-filled, so a
            // short file renders silence to its stated length.
            const int got = std::max(reader.Read(in, frames), 0);  // a damaged file may end early
            std::fill(in + got * channels, in + frames * channels, 0.0f);
        },
        [&](const float* result, int64_t, int frames) { writer.Write(result, frames); });
    // The output is committed only after the whole render has succeeded.
    writer.Commit();
    return output.string();
}

void Rack::WarnOfNonFinite() {
    const NonFiniteGuard& in = runner_->inputNonFinite();
    // Only new non-finite samples are reported: 5 counted before and 8 now gives a warning of 3.
    if (in.count() > inputNonFinite_)
        console_.Warn(NonFiniteSourceWarning("input", in.count() - inputNonFinite_, in.firstFrame()));
    inputNonFinite_ = in.count();
    for (size_t i = 0; i < settings_.size(); ++i) {
        const NonFiniteGuard& bad = runner_->machineNonFinite(i);
        if (bad.count() > machineNonFinite_[i])
            console_.Warn(NonFiniteOutputWarning(runner_->node(i).label(), bad.count() - machineNonFinite_[i],
                                                 bad.firstFrame() / runner_->samplesPerTick()));
        machineNonFinite_[i] = bad.count();
    }
}

void Rack::Reset() { Rebuild(timing_.rate); }
int64_t Rack::tick() { return Runner().tick(); }
int64_t Rack::nextTick() { return Runner().nextTick(); }
int64_t Rack::framesRendered() { return Runner().framesRendered(); }
int Rack::samplesPerTick() { return Runner().samplesPerTick(); }

std::string Rack::TakeTexts() { return texts_.Take(); }

// The warnings buffer is emptied and split into lines, which the module raises as Python warnings.
std::vector<std::string> Rack::TakeWarnings() { return WarningLines(warnings_.Take()); }

}  // namespace tickrack::python
