#include "machine_stage.h"

#include <cstring>

namespace tickrack::engine {

void MachineStage::ReportInputs() {
    for (Connection& c : inputs_) {
        c.reportedStereo = c.from->stereo();
        node_->InputAdded(c.from->name(), c.reportedStereo);
    }
}

void MachineStage::ClearBlock(bool stereo, int frames) {
    const size_t n = static_cast<size_t>(frames);
    if (stereo) std::memset(monoIn_, 0, sizeof(float) * n);
    std::memset(out_, 0, sizeof(float) * n * (stereo ? 2 : 1));
}

void MachineStage::Render(int frames) {
    output_ = BlockSignal{};
    const int64_t at = position_;
    position_ += frames;
    if (node_->isControl()) return;
    // An input whose channel count changed is reported before its block; what counts is the
    // block the input actually made.
    for (Connection& c : inputs_) {
        const BlockSignal in = c.from->output();
        const bool stereo = in.present() ? in.channels == 2 : c.from->stereo();
        if (stereo == c.reportedStereo) continue;
        c.reportedStereo = stereo;
        node_->InputStereoChanged(c.from->name(), stereo);
    }
    const bool stereo = node_->stereo();
    bool anyInput;
    if (node_->hasExtension()) {
        // A layer machine's mixing object copies its own mix over the buffer whenever an
        // input is present, so the host mixes nothing then; with no input the machine sees
        // zeros, as the host's mix of nothing would be.
        anyInput = AnyPresent(inputs_);
        if (!anyInput) ClearBlock(stereo, frames);
        for (const Connection& c : inputs_) node_->MixInput(c.from->output().samples, frames, c.amplitude);
    } else {
        // The host's own mix is what a machine without the mixing layer works on.
        anyInput = MixInputs(stereo ? monoIn_ : out_, 1, frames, inputs_);
        if (stereo) MixInputs(out_, 2, frames, inputs_);
    }
    const int mode = (anyInput ? WorkInput : 0) | (outputWanted_ ? WorkOutput : 0);
    const bool produced = stereo ? node_->ProcessMonoToStereo(monoIn_, out_, frames, mode)
                                 : node_->Process(out_, frames, mode);
    if (!produced) return;
    output_ = BlockSignal{out_, stereo ? 2 : 1};
    nonFinite_.Clean(out_, frames, output_.channels, at);
}

}  // namespace tickrack::engine
