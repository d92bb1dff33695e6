// Static description of Pellam's 2p Filter: its five byte parameters and descriptor.
#pragma once

#include <cstdint>

#include "contract/descriptor.h"

namespace pellam {

// Parameter indices, which are also the byte offsets in GlobalValues.
enum FilterParameter : int {
    TypeParameter,         // 0 low-pass, 1 high-pass
    CutOffParameter,       // 0..240
    HiResonanceParameter,  // 0..128, damping of the first section
    LoResonanceParameter,  // 0..128, feedback of the second section (low-pass only)
    InertiaParameter,      // 0..254 ticks of cutoff glide
    FilterParameterCount,
};

// The 5-byte GlobalValues block: one byte per parameter, 255 = no value this tick.
struct FilterValues {
    uint8_t bytes[FilterParameterCount];
};
static_assert(sizeof(FilterValues) == 5, "the filter's GlobalValues is 5 bytes");

extern const tickrack::ParameterInfo* const FilterParameters[FilterParameterCount];
extern const tickrack::MachineInfo TwoPoleFilterInfo;

// The about box.
extern const char AboutCaption[];
extern const char AboutText[];

}  // namespace pellam
