// A machine in the song's graph: its inputs with their amplitudes, and the per-block work
// of feeding it and taking its output.
#pragma once

#include <memory>
#include <vector>

#include "block_signal.h"
#include "machine_node.h"
#include "non_finite.h"
#include "timing.h"

namespace tickrack::engine {

class MachineStage final : public SignalNode {
public:
    explicit MachineStage(std::unique_ptr<MachineNode> node) : node_(std::move(node)) {}

    const std::string& name() const override { return node_->name(); }
    bool stereo() const override { return node_->stereo(); }
    BlockSignal output() const override { return output_; }

    MachineNode& node() { return *node_; }
    std::vector<Connection>& inputs() { return inputs_; }
    void SetOutputWanted(bool wanted) { outputWanted_ = wanted; }

    // Tells a layer machine about every input, in list order (once, after Init).
    void ReportInputs();

    // One block: reports each input to a layer machine (MixInput in list order, null for an
    // input without signal), mixes the inputs for the machine's processing call (Process, or
    // ProcessMonoToStereo once it asked for stereo) and keeps the result as the output. A
    // call that returns false leaves no signal. Control machines have no audio path. Since
    // every input is finite, NaN or infinity in the output is the machine's own making: it is
    // replaced by 0 before anything downstream takes it, and counted.
    void Render(int frames);
    const NonFiniteGuard& nonFinite() const { return nonFinite_; }

private:
    // The buffers as the host's mix of no input leaves them.
    void ClearBlock(bool stereo, int frames);

    std::unique_ptr<MachineNode> node_;
    std::vector<Connection> inputs_;
    bool outputWanted_ = false;
    BlockSignal output_;
    NonFiniteGuard nonFinite_;
    int64_t position_ = 0;  // song frame of the next block
    float monoIn_[MaxBlockFrames] = {};
    float out_[2 * MaxBlockFrames] = {};
};

}  // namespace tickrack::engine
