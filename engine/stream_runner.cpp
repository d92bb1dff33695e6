/*
 * Drives a chain of machines over audio given in pieces, keeping the tick position across calls.
 * The constructor builds and initialises one stage per machine and wires each audio machine to the
 * one before it, starting at the input node. Schedule keeps events sorted. BeginBlock runs the due
 * events and every Tick at a tick's start and sizes the next block. RenderBlock renders all
 * stages, mixes the last audio stage into out_ and advances the counters.
 */
#include "stream_runner.h"

#include <algorithm>

#include "host_error.h"
#include "parameter_lookup.h"

namespace tickrack::engine {

StreamRunner::StreamRunner(const std::vector<StreamMachine>& machines, const Timing& timing, Console& console)
    : master_(MakeMasterInfo(timing)) {
    for (const StreamMachine& m : machines) {
        auto node = std::make_unique<MachineNode>(m.name, m.library, &master_, console);
        // Attributes are written before Init, as StreamMachine's attributes field requires.
        for (const auto& [index, value] : m.attributes) node->SetAttribute(index, value);
        stages_.push_back(std::make_unique<MachineStage>(std::move(node)));
    }
    // Each audio machine takes the one before it; control machines stand aside.
    SignalNode* previous = &input_;
    for (size_t i = 0; i < stages_.size(); ++i) {
        MachineStage& stage = *stages_[i];
        MachineNode& node = stage.node();
        const MachineInfo& info = node.info();
        // The count is checked before this machine's Init, so an out-of-range count throws before
        // that machine is initialised.
        const int tracks = machines[i].tracks.value_or(info.minTrackCount);
        CheckTrackCount(info, tracks, node.label());
        node.Init(machines[i].state ? &*machines[i].state : nullptr);
        if (info.maxTrackCount > 0) node.SetTrackCount(tracks);
        // A control machine gets no input and leaves `previous` alone, so the next audio machine
        // is wired to the audio machine before it.
        if (node.isControl()) continue;
        stage.inputs().push_back(Connection{previous, 1.0f, false});
        stage.SetOutputWanted(true);
        previous = &stage;
        last_ = &stage;
    }
    if (last_ != nullptr) output_.push_back(Connection{last_, 1.0f, false});
}

StreamRunner::~StreamRunner() = default;

int StreamRunner::outputChannels() const { return last_ != nullptr && last_->stereo() ? 2 : 1; }

void StreamRunner::Start(int inputChannels) {
    input_.channels = inputChannels;
    inputChannels_ = inputChannels;
    for (auto& stage : stages_) stage->ReportInputs();
}

void StreamRunner::Schedule(int64_t tick, int machine, EventKind kind, int index, int track, int32_t value) {
    const Event e{tick, kind, static_cast<size_t>(machine), index, track, value};
    // After every event of an earlier tick or kind, and after those scheduled before it.
    const auto at = std::upper_bound(events_.begin(), events_.end(), e, [](const Event& a, const Event& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.kind < b.kind;
    });
    events_.insert(at, e);
}

int StreamRunner::BeginBlock(int64_t left) {
    // Events and Tick run only when none of the tick's frames has been rendered, so a piece that
    // ends mid-tick does not run them again on the next call.
    if (tickFrame_ == 0) {
        RunEvents();
        for (auto& stage : stages_) stage->node().Tick();
    }
    // Blocks of 256 frames from the tick's start, as one piece renders them; the piece's end
    // may end a block sooner.
    const int64_t toGridEnd = MaxBlockFrames - tickFrame_ % MaxBlockFrames;
    const int64_t toTickEnd = master_.samplesPerTick - tickFrame_;
    return static_cast<int>(std::min({left, toGridEnd, toTickEnd}));
}

void StreamRunner::RenderBlock(int frames) {
    for (auto& stage : stages_) stage->Render(frames);
    MixInputs(out_, outputChannels(), frames, output_);
    framesRendered_ += frames;
    tickFrame_ += frames;
    // BeginBlock caps each block at the tick's end, so equality is enough to detect the end of the
    // tick.
    if (tickFrame_ == master_.samplesPerTick) {
        tickFrame_ = 0;
        ++tick_;
    }
}

void StreamRunner::RunEvents() {
    std::vector<MachineNode*> attributesChanged;
    const auto flushAttributes = [&] {
        for (MachineNode* node : attributesChanged) node->AttributesChanged();
        attributesChanged.clear();
    };
    size_t done = 0;
    // Every event with a tick at or before tick_ runs, so an event scheduled for a tick already
    // passed runs at the next tick's start.
    for (; done < events_.size() && events_[done].tick <= tick_; ++done) {
        const Event& e = events_[done];
        MachineNode& node = stages_[e.machine]->node();
        // Any non-attribute event first delivers AttributesChanged for the nodes changed so far.
        // Within a tick this puts a tick's attribute notifications before its parameter values.
        if (e.kind != EventKind::Attribute) flushAttributes();
        switch (e.kind) {
            case EventKind::Tracks: node.SetTrackCount(e.value); break;
            case EventKind::Attribute:
                node.SetAttribute(e.index, e.value);
                // Each node is listed once, so it gets one AttributesChanged however many of its
                // attributes changed.
                if (std::find(attributesChanged.begin(), attributesChanged.end(), &node) == attributesChanged.end())
                    attributesChanged.push_back(&node);
                break;
            case EventKind::Parameter: node.parameters().Set(e.index, e.track, e.value); break;
        }
    }
    flushAttributes();
    // Only the events that ran are removed; later ticks stay sorted.
    events_.erase(events_.begin(), events_.begin() + static_cast<std::ptrdiff_t>(done));
}

}  // namespace tickrack::engine
