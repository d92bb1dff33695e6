// Valdre ORBA: a three-band equaliser. Two crossovers split the mixed input into low, mid and
// high bands, each band is scaled by its gain, and the bands are summed again. Crossovers and
// gains glide to new settings over the Inertia, counted in ticks; the glides move once per
// 100 samples, all updates due in a block being made before its first sample.
#pragma once

#include <cstdint>

#include "contract/input_mixing.h"
#include "glide_value.h"
#include "orba_descriptor.h"
#include "split_filter.h"

namespace valdre {

class OrbaMachine final
    : public tickrack::LayerMachine<OrbaMachine, tickrack::InputExtension41,
                                    tickrack::ForwardingForm> {
public:
    OrbaMachine();

    // [host, once per tick, after GlobalValues is written] step counts from the inertia held
    // so far, then the tick's new targets and inertia.
    void Tick() override;
    // [host, between ticks] every menu entry shows the about box.
    void Command(int index) override;
    // [host, between ticks] the display text of a parameter value.
    const char* DescribeValue(int index, int value) override;

    // [mixing object, when the mix changes between mono and stereo] the filters start silent.
    void ChannelModeChanged(bool stereo) override;
    // [mixing object, inside Process] the mono mix, in place.
    bool LayerProcessMono(float* samples, int count, int mode) override;
    // [mixing object, inside ProcessMonoToStereo] the interleaved stereo mix, in place.
    bool LayerProcessStereo(float* frames, int count, int mode) override;
    // [mixing object, at the end of Init] start-up; ORBA keeps no saved state.
    void LayerInit(tickrack::DataInput* savedState) override;
    // [mixing object, inside Save] ORBA writes nothing of its own.
    void LayerSave(tickrack::DataOutput* out) override;

private:
    enum Glide : int { HighCutoffGlide, LowCutoffGlide, HighGainGlide, MidGainGlide, LowGainGlide,
                       GlideCount };
    enum Filter : int { HighPassLeft, HighPassRight, LowPassLeft, LowPassRight, FilterCount };
    enum Band : int { HighBand, MidBand, LowBand, BandCount };

    // Glide updates due after `samples` more samples (or frames).
    void AdvanceGlides(int samples);
    bool Work(float* samples, int frames, int mode, int channels);
    void EqualiseMono(float* samples, int count);
    void EqualiseStereo(float* frames, int count);
    void ClearFilters();

    int32_t sampleCounter_ = 0;  // samples towards the next glide update, carried across blocks
    GlideValue glides_[GlideCount];
    SplitFilter filters_[FilterCount];
    float inertia_;               // ticks; the default Inertia until a Tick carries one
    float gain_[BandCount] = {};  // glided gain / 120, per band
    bool active_ = false;         // the filters hold signal
    OrbaValues values_;
};

}  // namespace valdre
