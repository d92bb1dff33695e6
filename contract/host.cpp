// Defaults of the host callback object: a host overrides the slots it serves.
#include "host.h"

namespace tickrack {

// Gives every slot of the host callback table a body that does nothing, so a host derived from
// HostCallbacks overrides only the slots it serves while the rest keep their table positions; the
// defaults that return a value answer 0 or null.
void HostCallbacks::Unused0() {}
void HostCallbacks::Unused1() {}
void HostCallbacks::ShowText(const char*) {}
void HostCallbacks::BeginExclusive() {}
void HostCallbacks::EndExclusive() {}
void HostCallbacks::Unused5() {}
void HostCallbacks::Unused6() {}
void HostCallbacks::Unused7() {}
void HostCallbacks::Unused8() {}
void HostCallbacks::Unused9() {}
void HostCallbacks::Unused10() {}
void HostCallbacks::Unused11() {}
void HostCallbacks::Unused12() {}
int HostCallbacks::QueryValue(int) { return 0; }
void HostCallbacks::Unused14() {}
void HostCallbacks::Unused15() {}
// With this null, ForwardingForm yields no mixing object, so AttachMixer calls LayerInit directly
// and processing hands the host's buffer straight to the machine.
MixingHelper* HostCallbacks::GetMixingHelper(int, int) { return nullptr; }
void HostCallbacks::Unused17() {}
void HostCallbacks::Unused18() {}
void HostCallbacks::Unused19() {}
void HostCallbacks::Unused20() {}
void HostCallbacks::Unused21() {}
void HostCallbacks::Unused22() {}
void HostCallbacks::Unused23() {}
void HostCallbacks::Unused24() {}
void HostCallbacks::Unused25() {}
void HostCallbacks::Unused26() {}
void HostCallbacks::Unused27() {}
void HostCallbacks::Unused28() {}
void HostCallbacks::RegisterExtension(InputExtension*) {}
void HostCallbacks::Unused30() {}
void HostCallbacks::Unused31() {}
void HostCallbacks::Unused32() {}
void HostCallbacks::Unused33() {}
// A null handle is what InputMixer's Init stores and later passes back to SetChannelMode.
void* HostCallbacks::GetMachineHandle() { return nullptr; }
void HostCallbacks::SetParameterValue(void*, int, int, int, int) {}
void HostCallbacks::Unused36() {}
void HostCallbacks::Unused37() {}
void HostCallbacks::Unused38() {}
void HostCallbacks::SetChannelMode(void*, int) {}

}  // namespace tickrack
