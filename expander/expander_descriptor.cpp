/*
 * Defines the expander's four global word parameters and its extended descriptor, which the header
 * exposes as ExpanderInfo. kParameters lists the parameters in ExpanderParameter order, and
 * ExpanderParameterInfo indexes it directly, so reordering the table changes what each index
 * means.
 */
#include "expander_descriptor.h"

namespace corvane {
namespace {

using tickrack::ParameterInfo;
using tickrack::WordParameter;
constexpr int32_t F = tickrack::ParameterFlagsStandard;
constexpr int32_t Max = ExpanderMaxValue;
constexpr int32_t No = ExpanderNoValue;

const ParameterInfo kThreshold{WordParameter, "Threshold", "Threshold (0 = -64dB, FFFE = +16dB)",
                               0, Max, No, F, 47512};  // about -6.000 dB
const ParameterInfo kRatio{WordParameter, "Ratio", "Compression ratio (0 = 1:1, FFFE = 25:1)",
                           0, Max, No, F, 0};  // 1:1
const ParameterInfo kAttack{WordParameter, "Attack", "Attack time (0 = 1ms, FFFE = 100ms)",
                            0, Max, No, F, 12577};  // about 20.0 ms
const ParameterInfo kRelease{WordParameter, "Release", "Release time (0 = 10ms, FFFE = 3s)",
                             0, Max, No, F, 7452};  // about 350.0 ms

// The order must match ThresholdParameter..ReleaseParameter, because Tick and FormatValue index by
// those values.
const ParameterInfo* const kParameters[ExpanderParameterCount] = {&kThreshold, &kRatio, &kAttack,
                                                                  &kRelease};

}  // namespace

// The null after the inner record fills the extended part of the descriptor.
const tickrack::MachineInfoExtended ExpanderInfo{
    {
        tickrack::EffectMachine,
        14,  // interface version: the record with the reserved pointer
        tickrack::InputMixingFlag,
        0, 0,  // no tracks
        ExpanderParameterCount, 0, kParameters,
        0, nullptr,  // no attributes
        "Corvane Expander", "Expander", "Fennick",
        "About...",
    },
    nullptr,
};

}  // namespace corvane
