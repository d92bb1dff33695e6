// From raw parameter values to what the sections are designed with, and to display texts.
//
// Every function reads the current attribute values through `attributes` (the machine's
// AttributeValues, ParaEqAttribute order), so a new attribute value shows at the next
// mapping without copying. Arithmetic is in double from integer operands.
#pragma once

#include <cstdint>

namespace corvane {

// Gain rows (0, 3, 6): 0 gives -G dB, 32767 exactly 0 dB, 65534 +G dB, G = attribute 0.
double MapGain(int raw, const int32_t* attributes);
// Frequency rows (1, 4, 7): from the minimum to the maximum frequency attribute; the larger
// the non-linearity, the more of the travel lies in the low frequencies. A minimum above
// the maximum runs the control downwards.
double MapFrequency(int raw, const int32_t* attributes);
// The bandwidth row (8): the frequency curve over the bandwidth attributes.
double MapBandwidth(int raw, const int32_t* attributes);
// Shelf rows (2, 5): the rolloff, 1 at raw 0 (the steepest shelf) up to the minimum rolloff
// slope attribute at 65534. The shelf design takes its reciprocal as slope.
double MapShelfRolloff(int raw, const int32_t* attributes);

// Row 0..8 mapped to the value its section design takes: gain in dB, corner or centre in
// Hz, shelf slope, or bandwidth in Hz.
double MapRow(int row, int raw, const int32_t* attributes);

// The display text of `raw` for row 0..8, in a buffer shared by every machine of the
// library and overwritten by the next call; null for any other row. A raw value outside
// 0..65534 reads as the nearer end of that range.
const char* DescribeRow(int row, int raw, const int32_t* attributes);

}  // namespace corvane
