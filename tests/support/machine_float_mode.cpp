// Every test process computes in the floating-point mode the machines process in (round to
// nearest, FTZ, DAZ; contract/float_mode.h), so a reference model written in a test gives the
// machine's bits even where a value falls below the smallest normal float. Tests about the
// caller's mode set their own around what they check. Linked into every suite as an object.
#include <gtest/gtest.h>

#include "contract/float_mode.h"

namespace {

class MachineFloatModeEnvironment final : public testing::Environment {
public:
    void SetUp() override {
#if TICKRACK_HAS_MXCSR
        _mm_setcsr(tickrack::MxcsrMachine);
#endif
    }
};

[[maybe_unused]] testing::Environment* const kEnvironment =
    testing::AddGlobalTestEnvironment(new MachineFloatModeEnvironment);

}  // namespace
