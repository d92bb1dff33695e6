// The SSE control and status register (MXCSR) around machine code.
//
// Float arithmetic on denormal values is many times slower, and the silent tails of the float
// filters decay into them. Hosts commonly set flush-to-zero and denormals-are-zero on their
// processing thread, but not all do, so every machine's processing call sets them itself for
// the length of the call and gives the caller back its own register on return, as the
// common plug-in frameworks do. The machine's word is complete (round to nearest, every
// exception masked, FTZ, DAZ), so the machines compute the same bits whatever the caller left
// in the register; only values below the smallest normal float differ from plain IEEE.
#pragma once

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define TICKRACK_HAS_MXCSR 1
#endif

namespace tickrack {

constexpr unsigned MxcsrFlushToZero = 0x8000;      // bit 15
constexpr unsigned MxcsrDenormalsAreZero = 0x0040;  // bit 6
// Every exception masked (bits 7-12), round to nearest (bits 13-14 clear), no flags raised.
constexpr unsigned MxcsrDefault = 0x1F80;
// What machine code runs under.
constexpr unsigned MxcsrMachine = MxcsrDefault | MxcsrFlushToZero | MxcsrDenormalsAreZero;

// For the life of a scope, the register holds `word`; the caller's whole register, status
// flags included, returns at the end.
class MxcsrScope {
public:
    explicit MxcsrScope(unsigned word) {
#if TICKRACK_HAS_MXCSR
        saved_ = _mm_getcsr();
        _mm_setcsr(word);
#else
        (void)word;
#endif
    }
    ~MxcsrScope() {
#if TICKRACK_HAS_MXCSR
        // Flags the machine raised are its own; the caller's register comes back as it was.
        _mm_setcsr(saved_);
#endif
    }
    MxcsrScope(const MxcsrScope&) = delete;
    MxcsrScope& operator=(const MxcsrScope&) = delete;

private:
#if TICKRACK_HAS_MXCSR
    unsigned saved_ = 0;
#endif
};

// Inside a machine's processing call (Process, ProcessMonoToStereo, an input's MixInput).
class MachineFloatMode : public MxcsrScope {
public:
    MachineFloatMode() : MxcsrScope(MxcsrMachine) {}
};

}  // namespace tickrack
