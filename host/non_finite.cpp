#include "non_finite.h"

#include <cstring>

namespace tickrack::host {

namespace {

// NaN and the infinities are the floats whose exponent bits are all ones. Testing the bits
// keeps the test out of reach of fast-math rewriting and lets the compiler vectorise the count.
constexpr uint32_t ExponentBits = 0x7F800000u;

inline bool NonFinite(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return (bits & ExponentBits) == ExponentBits;
}

int CountNonFinite(const float* samples, int count) {
    int found = 0;
    for (int i = 0; i < count; ++i) found += NonFinite(samples[i]) ? 1 : 0;
    return found;
}

}  // namespace

void NonFiniteGuard::Clean(float* samples, int frames, int channels, int64_t frame) {
    const int count = frames * channels;
    const int found = CountNonFinite(samples, count);
    if (found == 0) return;
    for (int i = 0; i < count; ++i) {
        if (!NonFinite(samples[i])) continue;
        if (firstFrame_ < 0) firstFrame_ = frame + i / channels;
        samples[i] = 0.0f;
    }
    count_ += found;
}

}  // namespace tickrack::host
