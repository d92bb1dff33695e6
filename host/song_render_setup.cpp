// Setting a song up for rendering: everything a user can get wrong is found here, before
// any output file exists.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "engine/host_error.h"
#include "engine/parameter_lookup.h"
#include "platform/auxbus/auxbus.h"
#include "song_render.h"

namespace tickrack::host {

using namespace tickrack::engine;

namespace {

// Used both for a count outside the machine's range and for any count given to a machine without
// tracks.
[[noreturn]] void RefuseTrackCount(MachineNode& node, int count) {
    const MachineInfo& info = node.info();
    throw HostError(node.label() + " takes " + RangeText(info.minTrackCount, info.maxTrackCount) + " tracks, not " +
                    std::to_string(count));
}

// Both bounds are inclusive.
bool TrackCountFits(const MachineInfo& info, int count) {
    return count >= info.minTrackCount && count <= info.maxTrackCount;
}

}  // namespace

// The order of set-up matters. The length comes first because sources need baseFrames_.
// Connections build order_, which SetUpMachines walks. Events need attributes and Init done.
// Outputs attach text files to the command events. The stats part names come from order_ last.
SongRender::SongRender(const Song& song, MachineCatalog& catalog, Console& console, const RenderOptions& options)
    : console_(console),
      options_(options),
      messageBoxes_(console),
      broadcastLog_(options.broadcastLog, &tick_),
      auxBus_([this](const char*, int current) { return ChooseAuxChannel(current); }) {
    master_ = MakeMasterInfo(song.timing);
    SetUpLength(song);
    // During a tail every source is silent: blocks are cut where it starts.
    const bool tail = tail_.automatic || tail_.seconds > 0.0;
    for (const SourceSpec& settings : song.sources) {
        // With a tail, each source is told to go silent at baseFrames_; INT64_MAX means it never
        // does.
        sources_.push_back(std::make_unique<SourceNode>(settings, song.timing, master_.samplesPerTick, baseFrames_,
                                                        tail ? baseFrames_ : INT64_MAX));
        // Streams find their ends while rendering. A file's end is known now, and a signal source
        // has no end to cut at.
        if (sources_.back()->isStream()) streams_.push_back(sources_.back().get());
        else if (!settings.signal) fileEnds_.push_back(sources_.back()->fileFrames());
    }
    if (tail) fileEnds_.push_back(baseFrames_);
    std::sort(fileEnds_.begin(), fileEnds_.end());
    fileEnds_.reserve(fileEnds_.size() + streams_.size());  // ends found while rendering allocate nothing
    // Sources and machines share one set of names, so a machine may not reuse a source's name
    // either.
    std::set<std::string> names;
    for (const auto& s : sources_)
        if (!names.insert(s->name()).second) throw HostError("two sources are named " + Quoted(s->name()));
    for (const MachineSpec& m : song.machines) {
        if (!names.insert(m.name).second) throw HostError("two parts of the song are named " + Quoted(m.name));
        // A song marked sharedFile has its machines looked up on the search path instead.
        auto library = song.sharedFile ? catalog.FindOnSearchPath(m.machine) : catalog.Find(m.machine);
        auto node = std::make_unique<MachineNode>(m.name, std::move(library), &master_, console_);
        stages_.push_back(std::make_unique<MachineStage>(std::move(node)));
    }
    SetUpConnections(song);
    // Machines have their attributes and Init before any text is resolved: a machine's value
    // texts follow its attributes (the parametric EQ's gain and frequency ranges).
    SetUpMachines(song);
    SetUpEvents(song);
    SetUpOutputs(song);
    WarnOfSetUpDoubts();
    FailIfStrict();
    std::vector<std::string> machineNames;
    for (MachineStage* stage : order_) machineNames.push_back(stage->node().label());
    stats_ = RenderStats(options_.stats, std::move(machineNames));
}

SongRender::~SongRender() = default;

void SongRender::SetUpLength(const Song& song) {
    const int64_t tick = master_.samplesPerTick;
    const int rate = song.timing.rate;
    if (song.lengthTicks) {
        baseFrames_ = *song.lengthTicks * tick;
    } else if (song.lengthSeconds) {
        baseFrames_ = std::max<int64_t>(1, std::llround(*song.lengthSeconds * rate));
    } else {
        bool anyFile = false;
        for (const SourceSpec& s : song.sources) {
            if (s.signal) continue;
            anyFile = true;
            // A stream's header gives at most its length; it settles when the stream ends.
            if (s.stream) lengthFromStreams_ = true;
            else filesFrames_ = std::max(filesFrames_, SourceNode::FileFrames(s));
            baseFrames_ = std::max(baseFrames_, SourceNode::FileFrames(s));
        }
        if (!anyFile) throw HostError("the song has no audio file to take its length from; give it a 'length'");
        if (baseFrames_ == 0) throw HostError("nothing to render: the song's audio files are empty");
    }
    // The tail from the options replaces the song's; with neither, the default TailSpec is used.
    tail_ = options_.tail ? *options_.tail : song.tail.value_or(TailSpec{});
    SettleLength();
}

// An automatic tail is counted at its limit, the most it can run. Ticks round up: 10500 frames at
// 1000 per tick make 11 ticks, and the last 500 frames are rendered but not written.
void SongRender::SettleLength() {
    const int64_t tick = master_.samplesPerTick;
    const double tailSeconds = tail_.automatic ? AutoTailLimitSeconds : tail_.seconds;
    frames_ = baseFrames_ + std::llround(tailSeconds * master_.samplesPerSecond);
    ticks_ = (frames_ + tick - 1) / tick;
}

// Names are unique across sources and machines, so searching sources first finds the only match.
SignalNode* SongRender::FindNode(const std::string& name, const std::string& where) const {
    for (const auto& s : sources_)
        if (s->name() == name) return s.get();
    for (const auto& m : stages_)
        if (m->name() == name) return m.get();
    throw HostError(where + ": the song has no source or machine named " + Quoted(name));
}

MachineStage* SongRender::FindStage(const std::string& name, const std::string& where) const {
    for (const auto& m : stages_)
        if (m->name() == name) return m.get();
    throw HostError(where + ": the song has no machine named " + Quoted(name));
}

// Each connection is checked for unknown names, a machine feeding itself, control machines and a
// repeat. A machine wants its output only if it feeds a connection or an output.
void SongRender::SetUpConnections(const Song& song) {
    std::set<const SignalNode*> feeding;
    for (const ConnectionSpec& c : song.connections) {
        const std::string where = "connection " + Quoted(c.from) + " -> " + Quoted(c.to);
        SignalNode* from = FindNode(c.from, where);
        MachineStage* to = FindStage(c.to, where);
        if (from == to) throw HostError(where + ": a machine cannot feed itself");
        // dynamic_cast gives null for a source, so only machines are checked for being control
        // machines.
        for (MachineStage* s : {dynamic_cast<MachineStage*>(from), to})
            if (s != nullptr && s->node().isControl())
                throw HostError(where + ": " + s->node().label() + " is a control machine and has no audio");
        for (const Connection& existing : to->inputs())
            if (existing.from == from) throw HostError(where + " is given twice");
        to->inputs().push_back(Connection{from, static_cast<float>(c.amplitude), false});
        feeding.insert(from);
    }
    for (const OutputSpec& o : song.outputs) feeding.insert(FindNode(o.from, "output " + Quoted(o.file.string())));
    for (const auto& s : stages_) s->SetOutputWanted(feeding.count(s.get()) > 0);

    // Inputs before the machines they feed, otherwise in song order.
    std::set<const SignalNode*> placed;
    for (const auto& s : sources_) placed.insert(s.get());
    // Each pass takes the first machine in song order whose inputs are all placed. Sources count
    // as placed from the start.
    while (order_.size() < stages_.size()) {
        MachineStage* next = nullptr;
        for (const auto& s : stages_) {
            if (placed.count(s.get())) continue;
            const auto& in = s->inputs();
            if (std::all_of(in.begin(), in.end(), [&](const Connection& c) { return placed.count(c.from) > 0; })) {
                next = s.get();
                break;
            }
        }
        // No machine can be placed, so the rest lie on or after a loop. Every unplaced machine is
        // named, including ones merely fed by the loop.
        if (next == nullptr) {
            std::string loop;
            for (const auto& s : stages_)
                if (!placed.count(s.get())) loop += (loop.empty() ? "" : ", ") + Quoted(s->name());
            throw HostError("the connections form a loop through " + loop);
        }
        order_.push_back(next);
        placed.insert(next);
    }

    for (const AuxFeedSpec& feed : song.auxFeeds) {
        const std::string where = "aux channel " + std::to_string(feed.channel);
        // Channels run from 0 to AB_ChannelCount - 1.
        if (feed.channel < 0 || feed.channel >= AB_ChannelCount)
            throw HostError(where + ": channels are " + RangeText(0, AB_ChannelCount - 1));
        SignalNode* from = FindNode(feed.from, where);
        if (dynamic_cast<SourceNode*>(from) == nullptr)
            throw HostError(where + ": " + Quoted(feed.from) + " is a machine; aux channels are fed from sources");
        auxBus_.AddFeed(feed.channel, from);
    }
}

// Each setting becomes one event. An attribute is parsed as an integer and checked against its
// table entry. A parameter value is resolved from its text through the machine's own
// DescribeValue, which is why attributes and Init must come first.
void SongRender::AddSettings(MachineStage& stage, int64_t tick, const std::vector<Setting>& settings, Event::Kind kind) {
    const MachineInfo& info = stage.node().info();
    const std::string& who = stage.node().label();
    for (const auto& [key, value] : settings) {
        Event e{tick, kind, &stage};
        if (kind == Event::Attribute) {
            e.index = FindAttribute(info, key, who);
            e.value = CheckedAttributeValue(*info.attributeTable[e.index],
                                            ParseInteger(value, "attribute " + Quoted(key) + " of " + who), who);
        } else {
            const ParameterRef ref = FindParameter(info, key, who);
            e.index = ref.index;
            e.track = ref.track;
            MachineNode& node = stage.node();
            e.value = ResolveParameterValue(*info.parameterTable[ref.index], value,
                                            [&](int32_t v) { return node.DescribeValue(ref.index, v); }, who);
        }
        events_.push_back(e);
    }
}

void SongRender::SetUpEvents(const Song& song) {
    // ticks_ here already includes the tail, at its limit for an automatic tail.
    const auto checkTick = [&](int64_t tick, const std::string& what) {
        if (tick >= ticks_)
            throw HostError(what + " at tick " + std::to_string(tick) + " lies beyond the end of the song (ticks " +
                            RangeText(0, ticks_ - 1) + ")");
    };
    // Initial parameter values are queued at tick 0. They come before any automation at tick 0,
    // which therefore overrides them.
    for (const MachineSpec& m : song.machines) AddSettings(*FindStage(m.name, "machine"), 0, m.parameters, Event::Parameter);
    for (const AutomationSpec& a : song.automation) {
        checkTick(a.tick, "automation of " + Quoted(a.machine));
        MachineStage& stage = *FindStage(a.machine, "automation at tick " + std::to_string(a.tick));
        AddSettings(stage, a.tick, a.attributes, Event::Attribute);
        AddSettings(stage, a.tick, a.set, Event::Parameter);
        if (a.tracks) {
            // A machine without tracks is never told a track count.
            const MachineInfo& info = stage.node().info();
            // A machine whose maxTrackCount is 0 is refused even a count that fits its range.
            if (!TrackCountFits(info, *a.tracks) || info.maxTrackCount == 0) RefuseTrackCount(stage.node(), *a.tracks);
            Event e{a.tick, Event::Tracks, &stage};
            e.value = *a.tracks;
            events_.push_back(e);
        }
    }
    for (const CommandSpec& c : song.commands) {
        // A command without a tick waits at EndTick and is not range-checked.
        const int64_t tick = c.tick.value_or(EndTick);
        if (c.tick) checkTick(tick, "a command");
        Event e{tick, Event::Command};
        if (c.dropAuxChannel) {
            e.kind = Event::DropAux;
            e.value = *c.dropAuxChannel;
            if (e.value >= AB_ChannelCount)
                throw HostError("aux channel " + std::to_string(e.value) + " to drop: channels are " +
                                RangeText(0, AB_ChannelCount - 1));
        } else {
            e.stage = FindStage(c.machine, "command " + Quoted(c.command));
            e.index = FindCommand(e.stage->node().info(), c.command, e.stage->node().label());
            e.outputPath = c.output;
            e.auxAnswer = c.auxChannel;
        }
        events_.push_back(e);
    }
    // stable_sort keeps the given order among events of the same tick and kind, so two commands at
    // one tick run as listed.
    std::stable_sort(events_.begin(), events_.end(),
                     [](const Event& a, const Event& b) { return a.tick != b.tick ? a.tick < b.tick : a.kind < b.kind; });
}

// stages_ was built one per song machine in order, so index i names the same machine in both.
void SongRender::SetUpMachines(const Song& song) {
    for (size_t i = 0; i < stages_.size(); ++i) {
        MachineNode& node = stages_[i]->node();
        const MachineSpec& settings = song.machines[i];
        const MachineInfo& info = node.info();
        for (const auto& [key, value] : settings.attributes) {
            const int a = FindAttribute(info, key, node.label());
            const int64_t raw = ParseInteger(value, "attribute " + Quoted(key) + " of " + node.label());
            node.SetAttribute(a, CheckedAttributeValue(*info.attributeTable[a], raw, node.label()));
        }
        // Only the range is checked here; SetTrackCount comes after Init below.
        if (settings.tracks && !TrackCountFits(info, *settings.tracks)) RefuseTrackCount(node, *settings.tracks);
    }
    // Init and the input reports in connection order, so that every input's channel count
    // is settled before the machine it feeds hears of it.
    for (MachineStage* stage : order_) {
        // The machine's song index is found by search, since order_ holds only pointers.
        const size_t i = static_cast<size_t>(
            std::find_if(stages_.begin(), stages_.end(), [&](const auto& s) { return s.get() == stage; }) - stages_.begin());
        const MachineSpec& settings = song.machines[i];
        MachineNode& node = stage->node();
        node.Init(settings.state ? &*settings.state : nullptr);
        // Machines without tracks are never given a count; the others get the song's count or
        // their minimum.
        if (node.info().maxTrackCount > 0) node.SetTrackCount(settings.tracks.value_or(node.info().minTrackCount));
        stage->ReportInputs();
    }
}

void SongRender::SetUpOutputs(const Song& song) {
    for (const OutputSpec& o : song.outputs) {
        ClaimDestination(o.file);
        SignalNode* from = FindNode(o.from, "output " + Quoted(o.file.string()));
        // By default an output has as many channels as its source is stereo, and a 16-bit format
        // chosen by the file's extension.
        const int channels = o.channels.value_or(from->stereo() ? 2 : 1);
        const AudioFormat format = o.format.value_or(AudioFormat{ContainerForPath(o.file), 16, false});
        // A streamed WAV announces its length up front: known unless a stream or an automatic
        // tail settles it while rendering.
        const bool exact = !tail_.automatic && std::all_of(streams_.begin(), streams_.end(), [](const SourceNode* s) {
                               return s->lengthBelievable();
                           });
        sinks_.push_back(
            std::make_unique<OutputSink>(o.file, format, channels, master_.samplesPerSecond, frames_, from, exact));
        // Peaks are measured only for an automatic tail, where OutputsQuiet reads them.
        sinks_.back()->MeasurePeak(tail_.automatic);
    }
    // Commands that write to the same file add their texts to it in order.
    std::map<fs::path, TextOutput*> texts;
    for (Event& e : events_) {
        if (e.outputPath.empty()) continue;
        // Keying by the absolute, normalized path gives one TextOutput to a file named two ways.
        // Events are already sorted, so texts are added in the order they run.
        TextOutput*& text = texts[fs::absolute(e.outputPath).lexically_normal()];
        if (text == nullptr) text = &AddTextOutput(e.outputPath);
        e.output = text;
    }
}

SongRender::TextOutput& SongRender::AddTextOutput(const fs::path& path) {
    ClaimDestination(path);
    textOutputs_.push_back(std::make_unique<TextOutput>(path));
    return *textOutputs_.back();
}

void SongRender::ClaimDestination(const fs::path& path) {
    std::error_code ec;
    // weakly_canonical resolves the existing part of the path; if it fails, the lexical form is
    // used as the key.
    fs::path key = fs::weakly_canonical(fs::absolute(path), ec);
    if (ec) key = fs::absolute(path).lexically_normal();
    if (fs::is_character_file(key, ec)) return;  // /dev/null may take any number of outputs
    if (!destinations_.insert(key).second) throw HostError("two outputs write " + Quoted(path.string()));
}

}  // namespace tickrack::host
