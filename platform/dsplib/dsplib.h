// dsplib: block arithmetic on float buffers. Each routine stores or adds exactly
// src[i] * amp, rounded to float, for i < n; buffers need no particular alignment.
// C++ linkage: DSP_Copy is overloaded.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#if defined(TR_BUILDING_DSPLIB)
#define TR_DSPLIB_API __declspec(dllexport)
#else
#define TR_DSPLIB_API __declspec(dllimport)
#endif
#else
#define TR_DSPLIB_API __attribute__((visibility("default")))
#endif

// dst[i] = src[i]
TR_DSPLIB_API void DSP_Copy(float* dst, const float* src, uint32_t n);
// dst[i] = src[i] * amp
TR_DSPLIB_API void DSP_Copy(float* dst, const float* src, uint32_t n, float amp);
// dst[i] += src[i] * amp
TR_DSPLIB_API void DSP_Add(float* dst, const float* src, uint32_t n, float amp);
// dst[2i] += src[i] * amp and dst[2i+1] += src[i] * amp: a mono block added to both channels
// of an interleaved stereo block of n frames.
TR_DSPLIB_API void DSP_AddM2S(float* dst, const float* src, uint32_t n, float amp);
