#include "machine_stage.h"

namespace tickrack::engine {

void MachineStage::ReportInputs() {
    for (Connection& c : inputs_) {
        c.reportedStereo = c.from->stereo();
        node_->InputAdded(c.from->name(), c.reportedStereo);
    }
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
    // The host's own mix is what a machine without the mixing layer works on; a layer
    // machine replaces it with its mixer's block.
    const bool anyInput = MixInputs(stereo ? monoIn_ : out_, 1, frames, inputs_);
    if (stereo) MixInputs(out_, 2, frames, inputs_);
    if (node_->hasExtension()) {
        for (const Connection& c : inputs_) node_->MixInput(c.from->output().samples, frames, c.amplitude);
    }
    const int mode = (anyInput ? WorkInput : 0) | (outputWanted_ ? WorkOutput : 0);
    const bool produced = stereo ? node_->ProcessMonoToStereo(monoIn_, out_, frames, mode)
                                 : node_->Process(out_, frames, mode);
    if (!produced) return;
    output_ = BlockSignal{out_, stereo ? 2 : 1};
    nonFinite_.Clean(out_, frames, output_.channels, at);
}

}  // namespace tickrack::engine
