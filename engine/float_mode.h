// Flush-to-zero and denormals-are-zero on the processing thread for the life of a scope,
// as audio hosts run: float arithmetic on denormal values is many times slower, and the
// host's own passes (mixing, conversions, writing) would otherwise meet the denormals of
// whatever reaches them. Off when `enable` is false: the host's own arithmetic then follows
// plain IEEE (the machines set the flags inside their processing calls either way; see
// contract/float_mode.h).
#pragma once

#include "contract/float_mode.h"

namespace tickrack::engine {

class FloatModeScope {
public:
    explicit FloatModeScope(bool enable) : scope_(Word(enable)) {}

private:
    static unsigned Word(bool enable) {
#if TICKRACK_HAS_MXCSR
        const unsigned current = _mm_getcsr();
        return enable ? current | MxcsrFlushToZero | MxcsrDenormalsAreZero : current;
#else
        (void)enable;
        return 0;
#endif
    }

    MxcsrScope scope_;
};

}  // namespace tickrack::engine
