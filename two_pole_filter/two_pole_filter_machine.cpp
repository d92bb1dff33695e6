#include "two_pole_filter_machine.h"

#include <algorithm>
#include <limits>

#include "contract/entry.h"
#include "contract/float_mode.h"
#include "contract/value_block.h"
#include "platform/msgbox/msgbox.h"
#include "two_pole_filter_texts.h"

namespace pellam {

namespace {

constexpr double CutOffBase = 0.06;                   // K at CutOff 0
constexpr double CutOffSlope = 0.003916666666666666;  // K reaches 1.0 at CutOff 240
constexpr double ResonanceSlope = 0.0077734375;       // 1.0 at 0 down to 0.005 at 128

const tickrack::ParameterInfo& Row(int index) { return *FilterParameters[index]; }

}  // namespace

TwoPoleFilterMachine::TwoPoleFilterMachine() {
    globalValues = values_.bytes;
    tickrack::FillNoValues(TwoPoleFilterInfo, globalValues, trackValues);
}

double TwoPoleFilterMachine::MapParameter(int index, int value) const {
    switch (index) {
        case CutOffParameter: return CutOffBase + value * CutOffSlope;
        case HiResonanceParameter:
        case LoResonanceParameter: return 1.0 - value * ResonanceSlope;
        case InertiaParameter:  // the glide length in samples
            return static_cast<double>(value) * (masterInfo ? masterInfo->samplesPerTick : 0);
        default: return value;
    }
}

void TwoPoleFilterMachine::ApplyParameter(int index, double mapped) {
    switch (index) {
        case CutOffParameter: {
            const double length = targetValues_[InertiaParameter];
            if (currentValues_[InertiaParameter] == 0 || length < 1.0) {
                // No inertia (or a tick of no samples): the new K holds from the next sample.
                cutoffInUse_ = mapped;
                glideStep_ = 0.0;
                glideRemaining_ = 0;
                break;
            }
            constexpr double longest = std::numeric_limits<int32_t>::max();
            glideRemaining_ = length < longest ? static_cast<int32_t>(length) : INT32_MAX;
            glideStep_ = (mapped - cutoffInUse_) / length;
            break;
        }
        case HiResonanceParameter: hiResonanceInUse_ = mapped; break;
        case LoResonanceParameter: loResonanceInUse_ = mapped; break;
        case InertiaParameter:
            // Inertia 0 stops a running glide where it is; K keeps its partly glided value.
            if (mapped == 0.0) glideStep_ = 0.0;
            break;
        default: break;  // Type is read from currentValues_ while processing
    }
}

void TwoPoleFilterMachine::Init(tickrack::DataInput*) {
    for (int i = 0; i < FilterParameterCount; ++i) {
        currentValues_[i] = static_cast<uint8_t>(Row(i).defaultValue);
        targetValues_[i] = MapParameter(i, Row(i).defaultValue);
    }
    glideRemaining_ = 0;
    glideStep_ = 0.0;
}

void TwoPoleFilterMachine::Tick() {
    // Inertia first, so that a new Inertia already governs a CutOff of the same tick.
    for (int i = FilterParameterCount - 1; i >= 0; --i) {
        const tickrack::ParameterInfo& row = Row(i);
        if (values_.bytes[i] == row.noValue) continue;
        // A byte outside the range (which a host should never send) is taken as the nearest
        // end: resonance bytes above 128 would make the damping negative and the filter blow up.
        const int value = std::clamp<int>(values_.bytes[i], row.minValue, row.maxValue);
        currentValues_[i] = static_cast<uint8_t>(value);
        targetValues_[i] = MapParameter(i, value);
        ApplyParameter(i, targetValues_[i]);
    }
}

int TwoPoleFilterMachine::TakeGlideSamples(int count) {
    if (glideStep_ == 0.0) return 0;
    const int gliding = std::min(glideRemaining_, std::max(count, 0));
    glideRemaining_ -= gliding;
    return gliding;
}

void TwoPoleFilterMachine::FinishGlideIfDone() {
    // Adding the step sample by sample (or k steps at once outside mode 3) leaves K a few
    // rounding errors off the target, by an amount that depends on the work modes the glide
    // went through; the glide ends on the target itself.
    if (glideStep_ == 0.0 || glideRemaining_ > 0) return;
    cutoffInUse_ = targetValues_[CutOffParameter];
    glideStep_ = 0.0;
}

template <class Sections>
void TwoPoleFilterMachine::Filter(const Sections& sections, float* samples, int count) {
    SectionState s = sections_;
    const int gliding = TakeGlideSamples(count);
    double k = cutoffInUse_;
    for (int i = 0; i < gliding; ++i) {
        samples[i] = static_cast<float>(sections(s, samples[i], k * k));
        k += glideStep_;  // the first sample of the block ran with the old K
    }
    cutoffInUse_ = k;
    FinishGlideIfDone();

    const double g = cutoffInUse_ * cutoffInUse_;
    for (int i = gliding; i < count; ++i) samples[i] = static_cast<float>(sections(s, samples[i], g));
    sections_ = s;
}

bool TwoPoleFilterMachine::Process(float* samples, int count, int mode) {
    const tickrack::MachineFloatMode floatMode;  // FTZ and DAZ for this call; the caller's MXCSR on return
    if (mode != tickrack::WorkInputOutput) {
        // The buffer is left alone, but the glide keeps time.
        cutoffInUse_ += TakeGlideSamples(count) * glideStep_;
        FinishGlideIfDone();
        return mode == tickrack::WorkInput;
    }
    if (currentValues_[TypeParameter] == 0)
        Filter(LowPassSections{hiResonanceInUse_, loResonanceInUse_}, samples, count);
    else
        Filter(HighPassSections{hiResonanceInUse_}, samples, count);
    return true;
}

void TwoPoleFilterMachine::Command(int index) {
    if (index == 0) MessageBoxA(nullptr, AboutText, AboutCaption, MB_OK | MB_ICONINFORMATION);
}

const char* TwoPoleFilterMachine::DescribeValue(int index, int value) {
    return DescribeFilterValue(index, value);
}

}  // namespace pellam

TR_MACHINE_ENTRY_POINTS(pellam::TwoPoleFilterInfo, pellam::TwoPoleFilterMachine)
