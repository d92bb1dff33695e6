// Machines in series over audio that arrives in pieces from memory (the Python package's
// machines and chains). The order of calls is that of a song in which one source feeds the
// first machine, each machine feeds the next and the last one's output is taken:
//
//   set-up   machines created, attributes written, Init with saved state or null,
//            SetTrackCount; at Start, each machine's input reported to a layer machine.
//   per tick the tick's events (track counts, attributes followed by AttributesChanged,
//            parameter values), then each machine's value blocks and Tick, then the tick's
//            frames in blocks of at most 256 counted from the tick's start.
//
// The tick position carries over from piece to piece; a piece that ends inside a tick also
// ends the block there. So pieces of whole ticks render exactly as one piece would.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "block_signal.h"
#include "console.h"
#include "float_mode.h"
#include "machine_library.h"
#include "machine_stage.h"
#include "non_finite.h"
#include "timing.h"

namespace tickrack::engine {

struct StreamMachine {
    std::string name;
    std::shared_ptr<MachineLibrary> library;
    std::vector<std::pair<int, int32_t>> attributes;  // attribute index, value: before Init
    std::optional<int> tracks;                        // default: the machine's minimum
    std::optional<std::vector<uint8_t>> state;        // saved state handed to Init
};

class StreamRunner {
public:
    // Creates and initialises every machine. Throws HostError for a track count out of range.
    StreamRunner(const std::vector<StreamMachine>& machines, const Timing& timing, Console& console);
    ~StreamRunner();
    StreamRunner(const StreamRunner&) = delete;
    StreamRunner& operator=(const StreamRunner&) = delete;

    enum class EventKind { Tracks, Attribute, Parameter };  // their order within a tick
    // A change that reaches machine `machine` at the start of `tick` (not before nextTick()).
    void Schedule(int64_t tick, int machine, EventKind kind, int index, int track, int32_t value);

    // Reports the input to the machines; `inputChannels` (1 or 2) stays for the whole stream.
    void Start(int inputChannels);
    bool started() const { return inputChannels_ != 0; }
    int inputChannels() const { return inputChannels_; }
    // The last audio machine's channel count after Init (1 when there is none): what the
    // output has, as a file written from it would.
    int outputChannels() const;

    // Renders `frames` frames, after Start. read(float* interleaved, int64_t offset, int count) gives the
    // piece's frames offset..offset+count at host scale; write(const float* interleaved,
    // int64_t offset, int count) takes the output's. NaN and infinity in the input become 0.
    template <class Read, class Write>
    void Process(int64_t frames, bool flushDenormals, Read&& read, Write&& write);

    int64_t tick() const { return tick_; }                // the tick being rendered
    const int64_t* tickPointer() const { return &tick_; }  // for a broadcast log
    // The first tick whose events are still to run: the current one when none of its frames
    // has been rendered.
    int64_t nextTick() const { return tickFrame_ == 0 ? tick_ : tick_ + 1; }
    int64_t framesRendered() const { return framesRendered_; }
    int32_t samplesPerTick() const { return master_.samplesPerTick; }

    MachineNode& node(size_t i) { return stages_[i]->node(); }
    const NonFiniteGuard& inputNonFinite() const { return input_.nonFinite; }
    const NonFiniteGuard& machineNonFinite(size_t i) const { return stages_[i]->nonFinite(); }

private:
    // The piece's current block, as the first machine's input.
    struct InputNode final : SignalNode {
        const std::string& name() const override { return label; }
        bool stereo() const override { return channels == 2; }
        BlockSignal output() const override { return BlockSignal{buffer, channels}; }
        std::string label = "input";
        int channels = 1;
        NonFiniteGuard nonFinite;
        float buffer[2 * MaxBlockFrames] = {};
    };
    struct Event {
        int64_t tick;
        EventKind kind;
        size_t machine;
        int index, track;
        int32_t value;
    };

    // Runs the events of tick_ and every machine's Tick when the tick begins, then returns
    // how many frames the next block may have (at most `left`).
    int BeginBlock(int64_t left);
    void RenderBlock(int frames);
    void RunEvents();

    MasterInfo master_{};
    InputNode input_;
    std::vector<std::unique_ptr<MachineStage>> stages_;
    MachineStage* last_ = nullptr;  // the last audio machine; null: none
    std::vector<Connection> output_;
    float out_[2 * MaxBlockFrames] = {};
    std::vector<Event> events_;  // sorted by tick, then kind, then when scheduled
    int inputChannels_ = 0;
    int64_t tick_ = 0;
    int tickFrame_ = 0;  // frames of tick_ already rendered
    int64_t framesRendered_ = 0;
};

template <class Read, class Write>
void StreamRunner::Process(int64_t frames, bool flushDenormals, Read&& read, Write&& write) {
    FloatModeScope floatMode(flushDenormals);
    for (int64_t done = 0; done < frames;) {
        const int n = BeginBlock(frames - done);
        read(input_.buffer, done, n);
        input_.nonFinite.Clean(input_.buffer, n, input_.channels, framesRendered_);
        RenderBlock(n);
        write(static_cast<const float*>(out_), done, n);
        done += n;
    }
}

}  // namespace tickrack::engine
