// dsplib against the plain loops it must match bit for bit, over odd lengths and pointers
// off the vector alignment.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/dsplib/dsplib.h"

namespace {

// Gives a repeatable signal from a linear congruential step. The seed times 1000, ORed with 1,
// starts the state; for seed 1 that is 1001. The top 24 bits of each step scale to [0, 1), and the
// shift and scale spread the samples over roughly -32768..32768.
std::vector<float> Signal(size_t n, float seed) {
    std::vector<float> v(n);
    uint32_t x = static_cast<uint32_t>(seed * 1000.0f) | 1u;
    for (auto& s : v) {
        x = x * 1664525u + 1013904223u;
        s = (static_cast<float>(x >> 8) / 16777216.0f - 0.5f) * 65536.0f;
    }
    return v;
}

// Compares bytes, not float values, so each routine must give exactly the bits the plain loop
// gives.
bool BitEqual(const float* a, const float* b, size_t n) { return std::memcmp(a, b, n * sizeof(float)) == 0; }

}  // namespace

TEST(Dsplib, MatchesThePlainLoops) {
    const float amp = 0.3337f;
    // Lengths sit just below, at and above 4, 16 and 256. Offsets of 1 and 3 floats move both
    // pointers away from the vectors' start.
    for (uint32_t n : {0u, 1u, 3u, 4u, 7u, 15u, 16u, 17u, 255u, 256u, 257u, 511u}) {
        for (size_t offset : {0u, 1u, 3u}) {
            SCOPED_TRACE(testing::Message() << "n=" << n << " offset=" << offset);
            // 2n + 8 floats leave room for the 2n stereo outputs plus the largest offset of 3;
            // different seeds keep source and destination apart.
            const auto srcStore = Signal(2 * n + 8, 1.0f + n);
            const auto dstStore = Signal(2 * n + 8, 2.0f + n);
            const float* src = srcStore.data() + offset;

            // Whole buffers are compared, so a write before the offset or past the n outputs also
            // fails.
            std::vector<float> got(dstStore), want(dstStore);
            DSP_Copy(got.data() + offset, src, n);
            for (uint32_t i = 0; i < n; ++i) want[offset + i] = src[i];
            EXPECT_TRUE(BitEqual(got.data(), want.data(), got.size())) << "copy";

            got = want = dstStore;
            DSP_Copy(got.data() + offset, src, n, amp);
            for (uint32_t i = 0; i < n; ++i) want[offset + i] = src[i] * amp;
            EXPECT_TRUE(BitEqual(got.data(), want.data(), got.size())) << "copy with amplitude";

            got = want = dstStore;
            DSP_Add(got.data() + offset, src, n, amp);
            for (uint32_t i = 0; i < n; ++i) {
                // The product is rounded to float before the add, so a fused multiply-add would
                // fail the bit comparison.
                const float product = src[i] * amp;
                want[offset + i] = want[offset + i] + product;
            }
            EXPECT_TRUE(BitEqual(got.data(), want.data(), got.size())) << "add";

            got = want = dstStore;
            // Each mono sample is scaled once and added to both the left (2i) and right (2i + 1)
            // slots.
            DSP_AddM2S(got.data() + offset, src, n, amp);
            for (uint32_t i = 0; i < n; ++i) {
                const float product = src[i] * amp;
                want[offset + 2 * i] = want[offset + 2 * i] + product;
                want[offset + 2 * i + 1] = want[offset + 2 * i + 1] + product;
            }
            EXPECT_TRUE(BitEqual(got.data(), want.data(), got.size())) << "mono added to stereo";
        }
    }
}
