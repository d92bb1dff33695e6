// Samples a hostile host might send: silence, ordinary signal at any level, raw bit patterns,
// and the special values (NaN, infinities, denormals, huge) on their own or inside signal.
#pragma once

#include <cstddef>

#include "byte_stream.h"

namespace tickrack::fuzz {

// Fills `count` floats as the next bytes of `in` choose.
void FillSamples(ByteStream& in, float* samples, size_t count);

// One value: ordinary ones mostly, the special ones often (for amplitudes and levels).
float SpecialOrOrdinary(ByteStream& in);

}  // namespace tickrack::fuzz
