#include "expander_machine.h"

#include <cmath>

#include "contract/entry.h"
#include "expander_values.h"
#include "platform/msgbox/msgbox.h"

namespace corvane {

namespace {

// The rate at which the constructor derives the default coefficients, so that nothing is
// undefined before the host's first Tick brings values at its own rate.
constexpr int kRateBeforeFirstTick = 44100;

constexpr char kAboutText[] =
    "Corvane Expander v1.0\n"
    "\n"
    "Compiled 20/7/2000\n"
    "\n"
    "Send any feedback, suggestions\n"
    "comments, music, bug reports etc. to:\n"
    "fennick@corvane.example";

}  // namespace

ExpanderMachine::ExpanderMachine() {
    globalValues = reinterpret_cast<uint8_t*>(&values);
    for (int i = 0; i < ExpanderParameterCount; ++i)
        Apply(i, ExpanderParameterInfo(i).defaultValue, kRateBeforeFirstTick);
}

void ExpanderMachine::Apply(int index, int v, int sampleRate) {
    switch (index) {
        case ThresholdParameter:
            threshold = static_cast<float>(ThresholdAmplitude(v));
            break;
        case RatioParameter:
            ratio = static_cast<float>(ExpansionRatio(v));
            break;
        case AttackParameter:
            follower.attackCoef = FollowerCoefficient(AttackSeconds(v), sampleRate);
            break;
        case ReleaseParameter:
            follower.releaseCoef = FollowerCoefficient(ReleaseSeconds(v), sampleRate);
            break;
        default:
            break;
    }
}

void ExpanderMachine::Tick() {
    const int sampleRate = masterInfo->samplesPerSecond;
    for (int i = 0; i < ExpanderParameterCount; ++i) {
        const int v = values.words[i].get();
        if (v != ExpanderParameterInfo(i).noValue) Apply(i, v, sampleRate);
    }
}

void ExpanderMachine::Command(int) {
    MessageBoxA(nullptr, kAboutText, "About...", MB_OK | MB_ICONINFORMATION);
}

const char* ExpanderMachine::DescribeValue(int index, int value) {
    static char text[64];
    return FormatValue(index, value, text, sizeof text) ? text : nullptr;
}

void ExpanderMachine::ChannelModeChanged(bool) {}

bool ExpanderMachine::LayerProcessMono(float*, int, int) { return false; }

bool ExpanderMachine::LayerProcessStereo(float* frames, int count, int mode) {
    if (!tickrack::IsInputOutputMode(mode)) return false;
    for (int i = 0; i < count; ++i) {
        float& left = frames[2 * i];
        float& right = frames[2 * i + 1];
        envelope = follower.Follow(std::fabs(left + right));
        if (!(envelope < threshold)) continue;  // at or above the threshold: unchanged
        // An envelope of 0 (or below) has no defined gain: such a frame is silenced, as is
        // one whose target level lies at or below zero.
        gain = envelope > 0.0f ? (threshold + (envelope - threshold) * ratio) / envelope : 0.0f;
        if (gain > 0.0f) {
            left *= gain;
            right *= gain;
        } else {
            left = 0.0f;
            right = 0.0f;
        }
    }
    return true;
}

void ExpanderMachine::LayerInit(tickrack::DataInput*) {
    if (mixer != nullptr) static_cast<tickrack::InputMixer*>(mixer)->Request(true);
}

void ExpanderMachine::LayerSave(tickrack::DataOutput*) {}

}  // namespace corvane

TR_MACHINE_ENTRY_POINTS(corvane::ExpanderInfo.info, corvane::ExpanderMachine)
