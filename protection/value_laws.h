// Raw parameter words to amplitudes, and stage times to lengths in samples.
#pragma once

#include <cstdint>

#include "contract/machine.h"

namespace quinbey {

// Threshold and Max Delta: raw up to 32768 (0 dB) as is, above it four times as steep,
// so 65534 gives 163832 (+14 dB) and 40960 gives 65536 (a full swing).
float DecodeThreshold(int32_t raw);

// Level: raw up to 32768 as is, above it eight times as steep, so 65534 gives 294896.
float DecodeLevel(int32_t raw);

// A stage time in `unit` (a TimeUnit) as samples, with the host's rate and tick length as
// they are now. Formed in 64 bits and saturated at the largest stage length (0xFFFFFFFF),
// so long times at high rates never wrap to short ones. An unknown unit gives 0.
uint32_t UnitsToSamples(int unit, uint16_t value, const tickrack::MasterInfo& master);

}  // namespace quinbey
