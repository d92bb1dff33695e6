// Static description of Corvane Expander: its four global parameters and its descriptor.
#pragma once

#include <cstdint>

#include "contract/descriptor.h"
#include "contract/value_block.h"

namespace corvane {

// Global parameters, in the order of the descriptor and of GlobalValues.
enum ExpanderParameter : int {
    ThresholdParameter = 0,
    RatioParameter = 1,
    AttackParameter = 2,
    ReleaseParameter = 3,
    ExpanderParameterCount = 4,
};

// The 8-byte GlobalValues block: one word per parameter, in parameter order.
struct ExpanderValues {
    tickrack::PackedWord words[ExpanderParameterCount];
};
static_assert(sizeof(ExpanderValues) == 8, "Expander GlobalValues is 4 packed words");

// Every parameter is a word running 0..65534; 65535 means "no new value in this tick".
constexpr int32_t ExpanderMaxValue = 0xFFFE;
constexpr int32_t ExpanderNoValue = 0xFFFF;

extern const tickrack::MachineInfoExtended ExpanderInfo;

// The parameter's ParameterInfo, by ExpanderParameter.
inline const tickrack::ParameterInfo& ExpanderParameterInfo(int index) {
    return *ExpanderInfo.info.parameterTable[index];
}

}  // namespace corvane
