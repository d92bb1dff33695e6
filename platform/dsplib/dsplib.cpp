// Plain loops over restrict-qualified pointers: the compiler vectorises them with SSE2
// (always present on our x86 targets). The product is rounded to float before the add, as
// in the scalar form; no fused multiply-add is used, so results are bit-identical to the
// straightforward loop on every target.
#include "dsplib.h"

#include <cstring>

void DSP_Copy(float* dst, const float* src, uint32_t n) {
    if (n != 0) std::memmove(dst, src, static_cast<size_t>(n) * sizeof(float));
}

void DSP_Copy(float* __restrict dst, const float* __restrict src, uint32_t n, float amp) {
    for (uint32_t i = 0; i < n; ++i) dst[i] = src[i] * amp;
}

void DSP_Add(float* __restrict dst, const float* __restrict src, uint32_t n, float amp) {
    for (uint32_t i = 0; i < n; ++i) dst[i] += src[i] * amp;
}

void DSP_AddM2S(float* __restrict dst, const float* __restrict src, uint32_t n, float amp) {
    for (uint32_t i = 0; i < n; ++i) {
        const float v = src[i] * amp;
        dst[2 * i] += v;
        dst[2 * i + 1] += v;
    }
}
