// Plain loops over restrict-qualified pointers: the compiler vectorises them with SSE2
// (always present on our x86 targets). The product is rounded to float before the add, as
// in the scalar form; no fused multiply-add is used, so results are bit-identical to the
// straightforward loop on every target.
#include "dsplib.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void DSP_Copy(float* dst, const float* src, uint32_t n) {
    if (n != 0) std::memmove(dst, src, static_cast<size_t>(n) * sizeof(float));
}

void DSP_Copy(float* __restrict dst, const float* __restrict src, uint32_t n, float amp) {
    for (uint32_t i = 0; i < n; ++i) dst[i] = src[i] * amp;
}

void DSP_Add(float* __restrict dst, const float* __restrict src, uint32_t n, float amp) {
    for (uint32_t i = 0; i < n; ++i) dst[i] += src[i] * amp;
}

// The compiler does not vectorise the interleaved store well, so this one is written out:
// four products, each duplicated into a left/right pair, added to four frames.
void DSP_AddM2S(float* __restrict dst, const float* __restrict src, uint32_t n, float amp) {
    uint32_t i = 0;
#if defined(__SSE2__)
    const __m128 a = _mm_set1_ps(amp);
    for (; i + 4 <= n; i += 4) {
        const __m128 v = _mm_mul_ps(_mm_loadu_ps(src + i), a);
        float* d = dst + 2 * i;
        _mm_storeu_ps(d, _mm_add_ps(_mm_loadu_ps(d), _mm_unpacklo_ps(v, v)));
        _mm_storeu_ps(d + 4, _mm_add_ps(_mm_loadu_ps(d + 4), _mm_unpackhi_ps(v, v)));
    }
#endif
    for (; i < n; ++i) {
        const float v = src[i] * amp;
        dst[2 * i] += v;
        dst[2 * i + 1] += v;
    }
}
