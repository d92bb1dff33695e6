// A song set up for rendering, and the render: the order of calls every machine relies on.
//
//   set-up   sources opened; machines created, header filled, attributes written, Init with
//            saved state or null, SetTrackCount, each input reported to layer machines.
//   per tick events of the tick (aux channels dropped, track counts, attributes followed by
//            AttributesChanged, menu commands, parameter values), then for each machine the
//            value blocks (every value on the first tick, later only new ones; noValue
//            elsewhere) and Tick, then the tick's frames in blocks of at most 256: sources,
//            aux feeds, machines in connection order, outputs. A block that an audio file ends
//            inside is cut in two at the file's end.
//   end      commands given for the end; then Commit moves every output into place together,
//            and only when every one of them was completed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/aux_bus_link.h"
#include "engine/broadcast_log.h"
#include "engine/console.h"
#include "engine/machine_library.h"
#include "engine/machine_stage.h"
#include "engine/message_box_sink.h"
#include "output_sink.h"
#include "render_stats.h"
#include "song.h"
#include "song_json.h"
#include "source_node.h"

namespace tickrack::host {

using namespace tickrack::engine;

struct RenderOptions {
    bool flushDenormals = true;     // FTZ and DAZ on the processing thread
    bool progress = true;           // a progress line on a terminal
    std::optional<int> auxChannel;  // the editor's answer when the song gives none
    std::FILE* broadcastLog = stdout;
    bool strict = false;            // a warning fails the render: nothing is written
    std::optional<TailSpec> tail;   // instead of the song's
    bool stats = false;             // time each part of the render (host/render_stats.h)
    int blockFrames = MaxBlockFrames;  // longest block: shorter ones follow another host's cutting
};

class SongRender {
public:
    // Sets the song up; throws HostError for any bad input before a file is written. Warns of
    // what is likely a mistake but renders anyway (a file shorter than its header says, a track
    // value for a track that is not in use at its tick).
    SongRender(const Song& song, MachineCatalog& catalog, Console& console, const RenderOptions& options);
    ~SongRender();
    SongRender(const SongRender&) = delete;
    SongRender& operator=(const SongRender&) = delete;

    // A text file written with the outputs (the song with saved state): its destination is
    // checked now, its text set before Commit.
    struct TextOutput {
        explicit TextOutput(const fs::path& path) : file(path) {}
        OutputFile file;
        std::string text;
    };
    TextOutput& AddTextOutput(const fs::path& path);

    // Renders every tick and the end commands and warns of NaN or infinity replaced in a source
    // or a machine's output and of files that ended early; the outputs are then complete but
    // not yet in place (with --strict a warning fails the render here).
    void Run();
    // Moves every output into place together and says what was written. Throws HostError,
    // replacing none of the existing files, when any of them cannot be completed.
    void Commit();
    // Each machine's Save, in song order.
    SavedStates SaveStates();

    int64_t ticks() const { return ticks_; }
    int64_t frames() const { return frames_; }
    int32_t samplesPerTick() const { return master_.samplesPerTick; }
    const RenderStats& stats() const { return stats_; }
    int samplesPerSecond() const { return master_.samplesPerSecond; }
    std::vector<const OutputSink*> sinks() const {
        std::vector<const OutputSink*> all;
        for (const auto& sink : sinks_) all.push_back(sink.get());
        return all;
    }

private:
    struct Event {
        enum Kind { DropAux, Tracks, Attribute, Command, Parameter };  // order within a tick
        Event(int64_t at, Kind what, MachineStage* machine = nullptr) : tick(at), kind(what), stage(machine) {}
        int64_t tick;
        Kind kind;
        MachineStage* stage = nullptr;
        int index = 0;
        int track = 0;
        int32_t value = 0;
        fs::path outputPath;           // where the texts the command shows are written,
        TextOutput* output = nullptr;  // once its destination is open
        std::optional<int> auxAnswer;
    };

    void SetUpLength(const Song& song);
    // frames_ and ticks_ from baseFrames_ and the tail (for an automatic tail, its limit).
    void SettleLength();
    // Reads ahead in the streams still open; one that ends inside the block cuts it there,
    // and once none is open the song's length is settled.
    void FindStreamEnds(int64_t at, int frames);
    // After a tick of an automatic tail: whether every output stayed quiet through it.
    bool OutputsQuiet();
    void SetUpMachines(const Song& song);
    void SetUpConnections(const Song& song);
    void SetUpEvents(const Song& song);
    void SetUpOutputs(const Song& song);
    // Throws HostError when another output of the render already writes `path`.
    void ClaimDestination(const fs::path& path);
    SignalNode* FindNode(const std::string& name, const std::string& where) const;
    MachineStage* FindStage(const std::string& name, const std::string& where) const;
    void AddSettings(MachineStage& stage, int64_t tick, const std::vector<Setting>& settings, Event::Kind kind);
    void WarnOfSetUpDoubts();
    void WarnOfRenderFaults();
    void FailIfStrict() const;

    void RunEvents(int64_t tick);
    void RunCommand(const Event& event);
    void RenderBlock(int frames, int64_t framesLeft);
    int ChooseAuxChannel(int current) const;

    Console& console_;
    RenderOptions options_;
    MasterInfo master_{};
    int64_t ticks_ = 0;
    int64_t frames_ = 0;
    int64_t tick_ = 0;  // the tick being rendered, for the broadcast log
    // Commands given for the end of the song wait at this tick, after every rendered one.
    static constexpr int64_t EndTick = INT64_MAX;
    // The song's length without the tail; while a stream is open, the most it can be.
    int64_t baseFrames_ = 0;
    int64_t filesFrames_ = 0;          // the longest audio file that is not a stream
    bool lengthFromStreams_ = false;   // streams settle the song's length when they end
    TailSpec tail_;
    bool tailEndedQuiet_ = false;      // an automatic tail found every output quiet
    std::vector<SourceNode*> streams_;  // sources read as they come, until they end
    std::vector<int64_t> fileEnds_;  // frames at which an audio source ends, sorted: blocks are cut there

    // The outside libraries' links go before the machines so that they outlive them.
    MessageBoxSink messageBoxes_;
    BroadcastLog broadcastLog_;
    AuxBusLink auxBus_;

    std::vector<std::unique_ptr<SourceNode>> sources_;
    std::vector<std::unique_ptr<MachineStage>> stages_;   // in song order
    std::vector<MachineStage*> order_;                    // inputs before the machines they feed
    std::vector<std::unique_ptr<OutputSink>> sinks_;
    std::vector<Event> events_;                           // sorted by tick, then kind
    size_t nextEvent_ = 0;
    const Event* runningCommand_ = nullptr;
    std::vector<std::unique_ptr<TextOutput>> textOutputs_;  // command texts, then the saved song
    std::set<fs::path> destinations_;
    RenderStats stats_{false, {}};  // parts: reading, writing, host, then order_'s machines
};

}  // namespace tickrack::host
