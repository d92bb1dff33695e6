// A library that exports both entry points but describes an unknown machine type, for the
// host's refusal test.
#include "contract/entry.h"

namespace {
const tickrack::MachineInfo BadInfo{7, 12, 0, 0, 0, 0, 0, nullptr, 0, nullptr, "Bad", "Bad", "tests", nullptr};
class NeverMade final : public tickrack::MachineObject<NeverMade> {};
}  // namespace

TR_MACHINE_ENTRY_POINTS(BadInfo, NeverMade)
