// Flush-to-zero and denormals-are-zero on the processing thread for the life of a scope,
// as audio hosts run: float arithmetic on denormal values is many times slower, and the
// silent tails of the float filters reach them. Off when `enable` is false, so that
// renders can follow plain IEEE arithmetic exactly.
#pragma once

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define TICKRACK_HAS_MXCSR 1
#endif

namespace tickrack::engine {

class FloatModeScope {
public:
    explicit FloatModeScope(bool enable) {
#if TICKRACK_HAS_MXCSR
        saved_ = _mm_getcsr();
        if (enable) _mm_setcsr(saved_ | FlushToZero | DenormalsAreZero);
#else
        (void)enable;
#endif
    }
    ~FloatModeScope() {
#if TICKRACK_HAS_MXCSR
        _mm_setcsr(saved_);
#endif
    }
    FloatModeScope(const FloatModeScope&) = delete;
    FloatModeScope& operator=(const FloatModeScope&) = delete;

private:
#if TICKRACK_HAS_MXCSR
    static constexpr unsigned FlushToZero = 0x8000;      // MXCSR bit 15
    static constexpr unsigned DenormalsAreZero = 0x0040;  // MXCSR bit 6
    unsigned saved_ = 0;
#endif
};

}  // namespace tickrack::engine
