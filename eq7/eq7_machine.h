// Corvane EQ-7: a seven-band graphic equaliser on the input-mixing layer. A low shelf, five
// peaking bands and a high shelf run in series over the mixed block; each band has one gain
// parameter, and the attributes set the shelves' rolloff and the peaks' widths.
#pragma once

#include "contract/input_mixing.h"
#include "eq7_descriptor.h"
#include "dsp/biquad_cascade.h"

namespace corvane {

class Eq7Machine final : public tickrack::LayerMachine<Eq7Machine, tickrack::InputExtension42,
                                                       tickrack::ForwardingForm> {
public:
    // Starts from 0 dB in every band with the default attributes: the signal passes unchanged.
    Eq7Machine();

    // [host, once per tick] maps each gain that arrived and redesigns that band alone.
    void Tick() override;
    // [host, between ticks, after writing the attribute values] redesigns all seven bands.
    void AttributesChanged() override;
    // [host, menu] any entry shows the about box.
    void Command(int index) override;
    // [host, for display] the gain text of `value`, for any index.
    const char* DescribeValue(int index, int value) override;

    // [mixer] the mix mode changed; both modes are served as they come.
    void ChannelModeChanged(bool stereo) override;
    // [mixer, per block] the bands in order, in place, in mode 3 only.
    bool LayerProcessMono(float* samples, int count, int mode) override;
    bool LayerProcessStereo(float* frames, int count, int mode) override;
    // [mixer, in Init and Save] nothing of the machine's own is restored or saved.
    void LayerInit(tickrack::DataInput* savedState) override;
    void LayerSave(tickrack::DataOutput* out) override;

private:
    void DesignBand(int band);

    double gains_[Eq7BandCount] = {};  // dB
    BiquadSection bands_[Eq7BandCount] = {};
    BiquadSection* cascade_[Eq7BandCount];  // the bands in order, for the cascade kernels
    Eq7Values values_;
    int32_t attributes_[Eq7AttributeCount];
};

}  // namespace corvane
