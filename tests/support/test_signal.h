// Test and benchmark input: uniform noise in [-peak, peak) from a linear congruential
// generator, the same on every platform and run for the same seed. It has no silent stretch,
// so filters never decay into denormal arithmetic on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tickrack::test {

inline std::vector<float> Noise(size_t count, float peak, uint32_t seed) {
    std::vector<float> v(count);
    uint32_t x = seed;
    for (float& s : v) {
        x = x * 1664525u + 1013904223u;
        s = peak * static_cast<float>(static_cast<int32_t>(x)) / 2147483648.0f;
    }
    return v;
}

}  // namespace tickrack::test
