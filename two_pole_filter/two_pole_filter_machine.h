// Pellam's 2p Filter: a mono effect that runs its input through two cascaded resonant
// two-pole sections, low-pass or high-pass, with a cutoff that can glide to each new value
// over Inertia ticks.
#pragma once

#include <cstdint>

#include "contract/machine.h"
#include "two_pole_filter_descriptor.h"
#include "two_pole_sections.h"

namespace pellam {

class TwoPoleFilterMachine final : public tickrack::MachineObject<TwoPoleFilterMachine> {
public:
    TwoPoleFilterMachine();

    // [host, once, before the first Tick] loads the parameter defaults; nothing is saved, so
    // the saved state is ignored. The coefficients in use stay at 1.0 until a Tick brings values.
    void Init(tickrack::DataInput* savedState) override;
    // [host, once per tick, after GlobalValues is written] takes Inertia first, Type last.
    void Tick() override;
    // [host, after Tick, blocks of 1..256 samples] filters in place in mode 3; in every mode
    // the cutoff glide moves on by `count` samples.
    bool Process(float* samples, int count, int mode) override;
    // [host, between ticks] entry 0, "About...", shows the about box.
    void Command(int index) override;
    // [host, between ticks] the display text of a parameter value.
    const char* DescribeValue(int index, int value) override;

private:
    double MapParameter(int index, int value) const;
    void ApplyParameter(int index, double mapped);
    // Counts off up to `count` samples of the running glide; returns how many of them glide.
    int TakeGlideSamples(int count);
    // After a glide's last sample: K lands exactly on its target.
    void FinishGlideIfDone();
    template <class Sections>
    void Filter(const Sections& sections, float* samples, int count);

    FilterValues values_;
    uint8_t currentValues_[FilterParameterCount] = {};  // last real value of each parameter
    double targetValues_[FilterParameterCount] = {};    // each after MapParameter
    double cutoffInUse_ = 1.0;       // K
    double hiResonanceInUse_ = 1.0;  // damping of section 1
    double loResonanceInUse_ = 1.0;  // output feedback of section 2 (low-pass)
    SectionState sections_;
    int32_t glideRemaining_ = 0;  // samples left in the cutoff glide
    double glideStep_ = 0.0;      // change of K per sample; 0 = no glide
};

}  // namespace pellam
