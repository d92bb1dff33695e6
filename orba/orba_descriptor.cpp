#include "orba_descriptor.h"

namespace valdre {
namespace {

using tickrack::ByteParameter;
using tickrack::ParameterInfo;
using tickrack::WordParameter;
constexpr int32_t F = tickrack::ParameterFlagsStandard;

// Cutoffs and gains are raw units that the machine scales itself: cutoffs by 1/240 into a
// filter coefficient (the high crossover 60 units above the low one), gains by 1/120.
const ParameterInfo kLowCutoff{ByteParameter, "Low Cutoff", "Low Cutoff", 0, 60, 255, F, 0};
const ParameterInfo kHighCutoff{ByteParameter, "High Cutoff", "High Cutoff", 0, 180, 255, F, 120};
const ParameterInfo kLowGain{ByteParameter, "Low Gain", "Low Gain", 0, 240, 255, F, 240};
const ParameterInfo kMidGain{ByteParameter, "Mid Gain", "Mid Gain", 0, 240, 255, F, 240};
const ParameterInfo kHighGain{ByteParameter, "High Gain", "High Gain", 0, 240, 255, F, 240};
// Tenths of a tick; 0, not 65535, means "no new value".
const ParameterInfo kInertia{WordParameter, "Inertia", "Inertia", 1, 1280, 0, F, 10};

}  // namespace

const ParameterInfo* const OrbaParameters[OrbaParameterCount] = {
    &kLowCutoff, &kHighCutoff, &kLowGain, &kMidGain, &kHighGain, &kInertia};

const tickrack::MachineInfoExtended OrbaInfo{
    {
        tickrack::EffectMachine,
        15,  // interface version
        tickrack::InputMixingFlag,
        0, 0,  // no tracks
        OrbaParameterCount, 0, OrbaParameters,
        0, nullptr,
        "Valdre ORBA", "ORBA", "Valdre",
        "About..",
    },
    nullptr,
};

}  // namespace valdre
