/*
 * Runs one machine inside an LV2 host. The constructor loads the machine's library from the bundle
 * and lays out its ports; Build makes a fresh MachineNode inside a MachineStage, fed by PortInput
 * and read back through output_. Each Run reads the host tempo and the menu triggers, then cuts
 * the block at tick boundaries and at MaxBlockFrames. At each tick boundary, StartTick hands
 * changed controls to the machine and ticks it; RenderBlock copies audio in, renders and mixes
 * out. Construction, Activate and Restore all start the machine through Build.
 */
#include "plugin_instance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include <lv2/atom/util.h>
#include <lv2/time/time.h>

#include "engine/host_error.h"
#include "engine/parameter_lookup.h"
#include "engine/message_box_sink.h"
#include "platform/auxbus/auxbus.h"
#include "uris.h"

namespace tickrack::lv2 {

using namespace tickrack::engine;

namespace {

// ControlValue always yields a value clamped into the port's range, so a port whose applied_ holds
// this always fails the equality test in StartTick and is sent.
constexpr int32_t NotSent = std::numeric_limits<int32_t>::min();  // below every parameter's range

// The message-box sink and the aux bus's chooser are one per process: instances take turns.
std::mutex& ProcessWideHooks() {
    static std::mutex lock;
    return lock;
}

// Clamps in 64 bits before narrowing, so out-of-range values land on a bound instead of wrapping.
// For example, Clamped(300, 0, 127) gives 127.
int Clamped(int64_t value, int low, int high) { return static_cast<int>(std::clamp<int64_t>(value, low, high)); }

}  // namespace

// The host's audio inputs as the machine's one input (mono or stereo), at host scale.
class PluginInstance::PortInput final : public SignalNode {
public:
    // The buffer holds up to MaxBlockFrames interleaved frames; RenderBlock fills it before each
    // stage render.
    explicit PortInput(bool stereo) : stereo_(stereo) {}
    const std::string& name() const override { return name_; }
    bool stereo() const override { return stereo_; }
    BlockSignal output() const override { return BlockSignal{buffer_, stereo_ ? 2 : 1}; }
    float* buffer() { return buffer_; }

private:
    std::string name_ = "input";
    bool stereo_;
    float buffer_[2 * MaxBlockFrames] = {};
};

PluginInstance::PluginInstance(const std::string& folder, const fs::path& bundle, double rate,
                               const HostFeatures& features)
    : folder_(folder), features_(features) {
    // The test is written so that NaN fails it too, since every comparison with NaN is false. The
    // rate is then rounded to whole samples per second.
    if (!(rate >= 1 && rate <= std::numeric_limits<int>::max()))
        throw HostError("sample rate " + std::to_string(rate) + " is not usable");
    timing_.rate = static_cast<int>(std::lround(rate));
    master_ = MakeMasterInfo(timing_);
    // Without a map, uris_ keeps its defaults, and the transport is never read because
    // ReadTransport returns early when there is no map.
    if (LV2_URID_Map* map = features_.map) {
        const auto id = [map](const char* uri) { return map->map(map->handle, uri); };
        uris_ = Uris{id(LV2_ATOM__Blank),    id(LV2_ATOM__Object),          id(LV2_ATOM__Float), id(LV2_ATOM__Double),
                     id(LV2_TIME__Position), id(LV2_TIME__beatsPerMinute), id(LV2_LOG__Note)};
    }
    // Machine texts written to the console go through Log, so they reach the host's log or stderr.
    console_.SetTextSink([this](const std::string& heading, const std::string& text) { Log(heading, text); });
    library_ = MachineLibrary::Load(bundle / BundleMachineFolder / (folder + ".so"));
    layout_ = LayOutPorts(machineInfo());
    ports_.assign(layout_.ports.size(), nullptr);
    // These per-port vectors are indexed by LV2 port number. Only the control entries of applied_
    // and the trigger entries of lastTrigger_ are used.
    applied_.assign(layout_.ports.size(), NotSent);
    lastTrigger_.assign(layout_.ports.size(), 0.0f);
    // std::atomic cannot be copied, so a vector of the right size is built and moved in, rather
    // than filled with assign.
    attributes_ = std::vector<std::atomic<int32_t>>(static_cast<size_t>(machineInfo().attributeCount));
    input_ = std::make_unique<PortInput>(layout_.stereo);
    // Without a held channel, RenderBlock never feeds the aux bus and Build never binds one, so
    // the machine runs with a silent side chain.
    if (layout_.auxChannelEntry >= 0 && !auxChannel_.held())
        Log(folder_, "every aux-bus channel is taken by other instances; this one's side chain stays silent\n");
    // The machine starts as new: default attributes, the minimum track count, and Init with no
    // bytes.
    Build(nullptr);
}

PluginInstance::~PluginInstance() {
    // Members are destroyed in reverse order of declaration, which would release auxChannel_
    // before stage_; resetting stage_ here reverses that.
    stage_.reset();  // the machine's aux binding ends before its channel is free for others
}

void PluginInstance::Build(const SavedMachine* saved) {
    // The old stage goes before the new node is made, so this instance never holds two machines at
    // once.
    stage_.reset();
    const MachineInfo& info = machineInfo();
    auto node = std::make_unique<MachineNode>(folder_, library_, &master_, console_);
    for (int a = 0; a < info.attributeCount; ++a) {
        const AttributeInfo& attribute = *info.attributeTable[a];
        int32_t value = attribute.defaultValue;
        // Saved attributes beyond the machine's count are ignored, missing ones take their
        // defaults, and saved values are clamped. For example, a saved 9 for a range of 0..5
        // becomes 5.
        if (saved != nullptr && static_cast<size_t>(a) < saved->attributes.size())
            value = Clamped(saved->attributes[a], attribute.minValue, attribute.maxValue);
        node->SetAttribute(a, value);
        attributes_[a] = value;
    }
    // Attributes are set before Init, so the machine starts with them in place.
    node->Init(saved != nullptr && saved->hasBytes ? &saved->bytes : nullptr);
    if (info.maxTrackCount > 0) {
        const int tracks = saved != nullptr ? Clamped(saved->trackCount, info.minTrackCount, info.maxTrackCount)
                                            : info.minTrackCount;
        node->SetTrackCount(tracks);
    }
    // The count is read back from the node rather than taken from the request.
    trackCount_ = node->trackCount();
    stage_ = std::make_unique<MachineStage>(std::move(node));
    // The stage's one input is PortInput at gain 1, and output_ reads the stage the same way for
    // MixInputs in RenderBlock.
    stage_->inputs().push_back(Connection{input_.get(), 1.0f, false});
    stage_->SetOutputWanted(true);
    stage_->ReportInputs();
    output_ = {Connection{stage_.get(), 1.0f, false}};
    // The aux channel is bound again after every rebuild, since the new machine has not yet run
    // its aux-channel entry.
    if (layout_.auxChannelEntry >= 0) BindAuxChannel();

    // Every parameter goes out at the first tick; attributes and tracks only when changed.
    for (size_t i = 0; i < layout_.ports.size(); ++i) {
        const PortSpec& port = layout_.ports[i];
        // The track count and attributes are marked as already holding the values the node was
        // built with, so only ports that differ from them are sent at the next tick.
        if (port.kind == PortKind::TrackCount) applied_[i] = trackCount_;
        else if (port.kind == PortKind::Attribute) applied_[i] = attributes_[port.index];
        else applied_[i] = NotSent;
    }
    // A tickLeft_ of 0 makes the next Run start a tick at once, and a position_ of 0 marks the
    // machine as new for Activate.
    tickLeft_ = 0;
    position_ = 0;
}

// The machine's own aux-channel editor, answered with this instance's channel: the machine
// then listens to exactly what the side-chain input feeds.
void PluginInstance::BindAuxChannel() {
    // The chooser is set only around this one command and under the process-wide lock, so no other
    // instance's command can meet it; answer finds the instance through its context pointer.
    std::lock_guard<std::mutex> lock(ProcessWideHooks());
    const auto answer = [](void* context, const char*, int) {
        return static_cast<PluginInstance*>(context)->auxChannel_.channel();
    };
    AB_SetChooser(answer, this);
    stage_->node().Command(layout_.auxChannelEntry);
    AB_SetChooser(nullptr, nullptr);
}

void PluginInstance::Activate() {
    if (position_ == 0) return;  // as new already
    // Save followed by Build keeps the bytes, attributes and track count, while tick phase and
    // position start over.
    const SavedMachine saved = Save();
    Build(&saved);
}

void PluginInstance::ConnectPort(uint32_t port, void* data) {
    // Port numbers beyond the layout are ignored.
    if (port < ports_.size()) ports_[port] = data;
}

bool PluginInstance::ControlValue(size_t port, int32_t& value) const {
    const auto* p = static_cast<const float*>(ports_[port]);
    if (p == nullptr || !std::isfinite(*p)) return false;
    const PortSpec& control = layout_.ports[port];
    // The host's float is first bounded to ±1e9 so llround stays in range, then clamped to the
    // port's range. For example, 3.6 with a range of 0..3 rounds to 4 and is clamped to 3.
    value = Clamped(std::llround(std::clamp(*p, -1e9f, 1e9f)), control.minimum, control.maximum);
    return true;
}

void PluginInstance::ReadTransport() {
    // Only time:Position objects that carry a bpm count. When one run holds several, the last one
    // wins, and it takes effect at the next tick.
    const auto* sequence = static_cast<const LV2_Atom_Sequence*>(ports_[layout_.timePort]);
    if (sequence == nullptr || features_.map == nullptr) return;
    LV2_ATOM_SEQUENCE_FOREACH(sequence, event) {
        if (event->body.type != uris_.atomObject && event->body.type != uris_.atomBlank) continue;
        const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
        if (object->body.otype != uris_.timePosition) continue;
        const LV2_Atom* bpm = nullptr;
        lv2_atom_object_get(object, uris_.timeBpm, &bpm, 0);
        if (bpm == nullptr) continue;
        double value = 0;
        if (bpm->type == uris_.atomFloat) value = reinterpret_cast<const LV2_Atom_Float*>(bpm)->body;
        else if (bpm->type == uris_.atomDouble) value = reinterpret_cast<const LV2_Atom_Double*>(bpm)->body;
        else continue;
        if (!std::isfinite(value)) continue;
        // Whole beats per minute, as the machines' timing record holds them, and never a
        // tick shorter than one sample.
        const int fastest = std::max(1, std::min(1000, timing_.rate * 60 / timing_.ticksPerBeat));
        // For example, at 44100 Hz and 4 ticks per beat the upper bound is min(1000, 661500) =
        // 1000, and a host tempo of 0 becomes 1.
        pendingBpm_ = Clamped(std::llround(std::clamp(value, 0.0, 1e6)), 1, fastest);
    }
}

void PluginInstance::WatchTriggers() {
    for (size_t i = 0; i < layout_.ports.size(); ++i) {
        if (layout_.ports[i].kind != PortKind::Command) continue;
        const auto* p = static_cast<const float*>(ports_[i]);
        const float value = p != nullptr ? *p : 0.0f;
        // Only a rising edge schedules work, so a trigger held high fires once, and a NaN last
        // value counts as low. The menu entry runs on the worker thread, not here.
        if (value >= 0.5f && !(lastTrigger_[i] >= 0.5f) && features_.schedule != nullptr) {
            const int32_t entry = layout_.ports[i].index;
            features_.schedule->schedule_work(features_.schedule->handle, sizeof entry, &entry);
        }
        lastTrigger_[i] = value;
    }
}

void PluginInstance::StartTick() {
    // Tempo changes are taken only here at a tick's start.
    if (pendingBpm_ > 0 && pendingBpm_ != timing_.bpm) {
        timing_.bpm = pendingBpm_;
        master_ = MakeMasterInfo(timing_);  // within range: ReadTransport bounds the tempo
    }
    MachineNode& node = stage_->node();
    bool attributesChanged = false;
    int32_t value = 0;
    // A tick's events in tickrack's order: track count, attributes, then parameter values.
    for (const PortKind kind : {PortKind::TrackCount, PortKind::Attribute, PortKind::Parameter}) {
        for (size_t i = 0; i < layout_.ports.size(); ++i) {
            const PortSpec& port = layout_.ports[i];
            // An unconnected or non-finite port keeps the value the machine already has.
            if (port.kind != kind || !ControlValue(i, value) || value == applied_[i]) continue;
            applied_[i] = value;
            if (kind == PortKind::TrackCount) {
                node.SetTrackCount(value);
                trackCount_ = value;
            } else if (kind == PortKind::Attribute) {
                node.SetAttribute(port.index, value);
                attributes_[port.index] = value;
                attributesChanged = true;
            } else {
                node.parameters().Set(port.index, port.track, value);
            }
        }
        // AttributesChanged is called once, after all of the tick's attribute changes and before
        // any parameter is set.
        if (kind == PortKind::Attribute && attributesChanged) node.AttributesChanged();
    }
    node.Tick();
    // Run counts this down across blocks and across run() calls.
    tickLeft_ = master_.samplesPerTick;
}

void PluginInstance::RenderBlock(uint32_t at, int frames) {
    const int channels = layout_.stereo ? 2 : 1;
    float* in = input_->buffer();
    int audioIn = 0, audioOut = 0;
    const float* outPorts[2] = {};
    for (size_t i = 0; i < layout_.ports.size(); ++i) {
        const auto* data = static_cast<const float*>(ports_[i]);
        switch (layout_.ports[i].kind) {
            case PortKind::AudioIn:
                // Host channels are interleaved into PortInput's buffer at engine scale, starting
                // at offset `at` in the host's buffers; an unconnected input reads as silence.
                for (int f = 0; f < frames; ++f) in[f * channels + audioIn] = data != nullptr ? data[at + f] * HostFullScale : 0.0f;
                ++audioIn;
                break;
            case PortKind::SideChainIn:
                for (int f = 0; f < frames; ++f) aux_[f] = data != nullptr ? data[at + f] * HostFullScale : 0.0f;
                break;
            case PortKind::AudioOut: outPorts[audioOut++] = data; break;
            default: break;
        }
    }
    // Both the main input and the side chain pass through inputGuard_ before the machine sees
    // them.
    inputGuard_.Clean(in, frames, channels, position_);
    if (layout_.auxChannelEntry >= 0 && auxChannel_.held()) {
        // Fed every block, silence when unconnected: the channel is this instance's alone,
        // so nothing else clears it.
        inputGuard_.Clean(aux_, frames, 1, position_);
        AB_Feed(auxChannel_.channel(), aux_, frames);
    }
    stage_->Render(frames);
    // The machine's output as tickrack writes a node to a file: mixed into the ports' channel
    // count (a mono output goes to both sides), then back to full scale 1.0.
    MixInputs(out_, channels, frames, output_);
    // Output ports take the channels of out_ in port order, scaled back by HostFullScale.
    for (int c = 0; c < audioOut; ++c) {
        auto* o = const_cast<float*>(outPorts[c]);
        if (o == nullptr) continue;
        for (int f = 0; f < frames; ++f) o[at + f] = out_[f * channels + c] / HostFullScale;
    }
    // position_ counts every frame rendered since the last Build, which Activate reads.
    position_ += frames;
}

void PluginInstance::Run(uint32_t frames) {
    ReadTransport();
    WatchTriggers();
    // For example, with 300 frames, 100 frames left in the tick and a tick of 5512 samples, the
    // blocks are 100 frames, then StartTick runs, then min(200, 5512, 256) = 200 frames.
    for (uint32_t at = 0; at < frames;) {
        if (tickLeft_ == 0) StartTick();
        const int64_t block = std::min<int64_t>({int64_t{frames} - at, tickLeft_, MaxBlockFrames});
        RenderBlock(at, static_cast<int>(block));
        at += static_cast<uint32_t>(block);
        tickLeft_ -= block;
    }
}

SavedMachine PluginInstance::Save() {
    SavedMachine saved;
    // hasBytes is always set here, so restoring this state passes these bytes to Init.
    saved.bytes = stage_->node().Save();
    saved.hasBytes = true;
    for (const auto& a : attributes_) saved.attributes.push_back(a.load());
    saved.trackCount = trackCount_.load();
    return saved;
}

// Restore rebuilds from scratch through the same path as Activate.
void PluginInstance::Restore(const SavedMachine& saved) { Build(&saved); }

void PluginInstance::RunCommand(int entry) {
    // Entries outside the machine's menu are dropped without a word.
    if (entry < 0 || entry >= static_cast<int>(MenuEntries(machineInfo()).size())) return;
    if (entry == layout_.auxChannelEntry) {
        BindAuxChannel();  // the side chain stays this instance's channel
        return;
    }
    // The lock keeps the process-wide message-box sink to one instance at a time; `boxes` lives
    // only for this one command.
    std::lock_guard<std::mutex> lock(ProcessWideHooks());
    MessageBoxSink boxes(console_);
    stage_->node().Command(entry);
}

void PluginInstance::Log(const std::string& heading, const std::string& text) const {
    // With a host log, texts go out at Note level under their heading.
    if (features_.log != nullptr)
        features_.log->printf(features_.log->handle, uris_.logNote, "%s:\n%s", heading.c_str(), text.c_str());
    else
        std::fprintf(stderr, "--- %s ---\n%s", heading.c_str(), text.c_str());
}

}  // namespace tickrack::lv2
