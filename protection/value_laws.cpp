/*
 * Converts raw parameter words into amplitudes on a two-slope law, and stage times in any of five
 * units into sample counts.
 */
#include "value_laws.h"

#include <algorithm>
#include <limits>

#include "protection_descriptor.h"

namespace quinbey {

namespace {
constexpr int64_t FullScaleRaw = 32768;  // 0x8000, 0 dB
}

float DecodeThreshold(int32_t raw) {
    const int64_t r = raw;
    // The offset makes both slopes meet at 32768: 32768 * 4 - 98304 gives 32768, so the curve has
    // no jump at 0 dB.
    return static_cast<float>(r <= FullScaleRaw ? r : r * 4 - 98304);  // 0x18000
}

float DecodeLevel(int32_t raw) {
    const int64_t r = raw;
    return static_cast<float>(r <= FullScaleRaw ? r : r * 8 - 229376);  // 0x38000
}

uint32_t UnitsToSamples(int unit, uint16_t value, const tickrack::MasterInfo& master) {
    const int64_t v = value;
    const int64_t sps = master.samplesPerSecond;
    const int64_t spt = master.samplesPerTick;
    int64_t samples = 0;
    switch (unit) {
        case Ticks: samples = v * spt; break;
        case TicksBy256: samples = v * spt / 256; break;
        case Samples: samples = v; break;
        // Rate times value is formed before dividing so that fractions are not lost early: 44100
        // Hz and 1 ms give 44 samples, with 44.1 truncated.
        case Milliseconds: samples = sps * v / 1000; break;
        case Seconds: samples = sps * v; break;
        default: break;
    }
    constexpr int64_t Largest = std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(std::clamp<int64_t>(samples, 0, Largest));
}

}  // namespace quinbey
