// One LV2 plug-in instance: a machine hosted by the engine, its ports read as the engine's
// terms. Controls that changed go out in the next tick's value blocks (the track count and
// attributes first, as tickrack orders a tick's events), ticks come from the host's tempo
// or 120 bpm at 4 ticks per beat, and processing is cut at tick boundaries, at 256 frames
// and where the host's run() calls end. No audio logic of its own: mixing, value blocks and
// the machine calls are the engine's.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/log/log.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include "aux_channels.h"
#include "engine/console.h"
#include "engine/machine_stage.h"
#include "engine/non_finite.h"
#include "engine/timing.h"
#include "port_layout.h"

namespace tickrack::lv2 {

// What the state extension saves: the machine's own bytes, attributes and track count.
struct SavedMachine {
    bool hasBytes = false;  // a state without them starts the machine as new (Init with none)
    std::vector<uint8_t> bytes;
    std::vector<int32_t> attributes;
    int trackCount = 0;
};

struct HostFeatures {
    LV2_URID_Map* map = nullptr;
    LV2_Log_Log* log = nullptr;
    LV2_Worker_Schedule* schedule = nullptr;
};

class PluginInstance {
public:
    // Loads the machine from the bundle and starts it. Throws HostError.
    PluginInstance(const std::string& folder, const engine::fs::path& bundle, double rate, const HostFeatures& features);
    ~PluginInstance();
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    void ConnectPort(uint32_t port, void* data);
    // [instantiation thread] A machine that has run starts again from its saved state: a host
    // that deactivates and activates an instance wants nothing of its history kept.
    void Activate();
    // [audio thread] Allocates nothing and calls nothing of the system.
    void Run(uint32_t frames);

    // [any thread but the audio thread's run] The machine's state as it stands.
    SavedMachine Save();
    // [instantiation thread] A new machine made from `saved`, as a reopened session has it.
    void Restore(const SavedMachine& saved);
    // [worker thread] Runs a menu entry; its texts go to the host's log.
    void RunCommand(int entry);

    const std::string& folder() const { return folder_; }
    const HostFeatures& features() const { return features_; }
    int attributeCount() const { return machineInfo().attributeCount; }

private:
    class PortInput;
    const MachineInfo& machineInfo() const { return library_->info(); }
    void Build(const SavedMachine* saved);
    void BindAuxChannel();
    void ReadTransport();
    void WatchTriggers();
    void StartTick();
    void RenderBlock(uint32_t at, int frames);
    void Log(const std::string& heading, const std::string& text) const;
    // The control's value as the machine takes it: rounded into its range; false when the
    // port is unconnected or not a number.
    bool ControlValue(size_t port, int32_t& value) const;

    std::string folder_;
    HostFeatures features_;
    PortLayout layout_;
    engine::Console console_;
    engine::Timing timing_;
    MasterInfo master_{};   // lent to the machine; changes only between ticks
    int pendingBpm_ = 0;    // the host's tempo, taken at the next tick
    std::shared_ptr<engine::MachineLibrary> library_;
    std::unique_ptr<PortInput> input_;
    std::unique_ptr<engine::MachineStage> stage_;
    AuxChannelClaim auxChannel_;
    engine::NonFiniteGuard inputGuard_;

    std::vector<void*> ports_;
    std::vector<int32_t> applied_;         // per control port: the value the machine has
    std::vector<float> lastTrigger_;       // per port: the trigger's value at the last run
    std::vector<std::atomic<int32_t>> attributes_;  // published for Save on another thread
    std::atomic<int> trackCount_{0};
    int64_t tickLeft_ = 0;   // frames left in the current tick
    int64_t position_ = 0;   // frames run since the machine started
    std::vector<engine::Connection> output_;  // the machine, as a file output takes it
    float aux_[engine::MaxBlockFrames] = {};
    float out_[2 * engine::MaxBlockFrames] = {};

    struct Uris {
        LV2_URID atomBlank = 0, atomObject = 0, atomFloat = 0, atomDouble = 0;
        LV2_URID timePosition = 0, timeBpm = 0, logNote = 0;
    } uris_;
};

}  // namespace tickrack::lv2
