// A machine in the song's graph: its inputs with their amplitudes, and the per-block work
// of feeding it and taking its output.
#pragma once

#include <memory>
#include <vector>

#include "block_signal.h"
#include "machine_node.h"
#include "timing.h"

namespace tickrack::host {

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
    // call that returns false leaves no signal. Control machines have no audio path.
    void Render(int frames);

private:
    std::unique_ptr<MachineNode> node_;
    std::vector<Connection> inputs_;
    bool outputWanted_ = false;
    BlockSignal output_;
    float monoIn_[MaxBlockFrames] = {};
    float out_[2 * MaxBlockFrames] = {};
};

}  // namespace tickrack::host
