/*
 * Turns input bytes into float sample blocks and single values for the fuzzer. A leading byte
 * picks one of five kinds of block and the following bytes give its parameters, so a long block
 * costs only a few bytes. Special draws from a table of edge-case floats, SpecialOrOrdinary mixes
 * those with small plain values and raw bit patterns, and Noise stretches one 32-bit seed over a
 * whole block.
 */
#include "sample_blocks.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace tickrack::fuzz {

namespace {

constexpr float Infinity = std::numeric_limits<float>::infinity();

// The 22 entries mix plain values, the edges of the 16-bit sample range, denormals, the extremes
// of normal floats, infinities and NaN; Special picks one by a byte modulo the count, so byte 22
// gives 0.0 again.
constexpr float Specials[] = {
    0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 32767.0f, 32768.0f, -32768.0f, 1e6f, -1e6f,
    std::numeric_limits<float>::denorm_min(), -1e-40f, 1e-35f, std::numeric_limits<float>::min(),
    1e30f, -1e30f, 3e38f, std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
    Infinity, -Infinity, std::numeric_limits<float>::quiet_NaN(),
};
constexpr size_t SpecialCount = sizeof Specials / sizeof Specials[0];

float Special(ByteStream& in) { return Specials[in.Byte() % SpecialCount]; }

// A small generator for noise, so that long blocks cost few input bytes.
class Noise {
public:
    // Setting the lowest bit means seeds 0 and 1 give the same sequence.
    explicit Noise(uint32_t seed) : state_(seed | 1u) {}
    float Next() {  // -1..1
        state_ = state_ * 1664525u + 1013904223u;
        // Read as signed and divided by 2^31, the state lands in [-1, 1); a state of 0x80000000
        // gives exactly -1.
        return static_cast<float>(static_cast<int32_t>(state_)) / 2147483648.0f;
    }

private:
    uint32_t state_;
};

enum Kind : uint8_t { Silence, Constant, RawBits, NoiseAtLevel, Sine, KindCount };

}  // namespace

float SpecialOrOrdinary(ByteStream& in) {
    const uint8_t choice = in.Byte();
    // Bytes 0 to 95 give 0 to about 1.48 in steps of 1/64, 96 to 191 a table value, and 192 to 255
    // a raw float, so roughly three eighths, three eighths and a quarter.
    if (choice < 96) return static_cast<float>(choice) / 64.0f;  // 0..1.5
    if (choice < 192) return Special(in);
    return in.Float();
}

void FillSamples(ByteStream& in, float* samples, size_t count) {
    if (count == 0) return;
    switch (in.Byte() % KindCount) {
        case Silence:
            for (size_t i = 0; i < count; ++i) samples[i] = 0.0f;
            break;
        case Constant: {
            const float v = Special(in);
            for (size_t i = 0; i < count; ++i) samples[i] = v;
            break;
        }
        case RawBits:
            for (size_t i = 0; i < count; ++i) samples[i] = in.Float();
            break;
        case NoiseAtLevel: {
            const bool sprinkle = in.Byte() % 2 == 0;  // a few special values among the noise
            // A level of 1 spreads the noise over the 16-bit range, while an infinite or NaN level
            // makes every sample non-finite.
            const float level = SpecialOrOrdinary(in) * 32768.0f;
            Noise noise(in.Unsigned());
            for (size_t i = 0; i < count; ++i) samples[i] = noise.Next() * level;
            // The early return for an empty block keeps this modulo from dividing by zero; 1 to 4
            // positions are overwritten, possibly the same one twice.
            for (int k = sprinkle ? in.Byte() % 4 + 1 : 0; k > 0; --k) samples[in.Byte() % count] = Special(in);
            break;
        }
        case Sine: {
            const double step = (in.Word() + 1) * 1e-4;  // radians per sample, up to about 6.6
            // Byte 0 gives an amplitude of 128 and byte 255 gives 32768.
            const double level = 32768.0 * (in.Byte() + 1) / 256.0;
            for (size_t i = 0; i < count; ++i) samples[i] = static_cast<float>(level * std::sin(step * static_cast<double>(i)));
            break;
        }
    }
}

}  // namespace tickrack::fuzz
