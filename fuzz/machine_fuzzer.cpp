// The machine fuzzers: one program per machine (fuzz_<folder>), each built from this file with
// TICKRACK_FUZZ_MACHINE naming the machine's folder and TICKRACK_FUZZ_MACHINE_PATH its library.
// The library is loaded once with dlopen, as a host loads it; each input is one session of a
// new machine (machine_session.h). The platform libraries are the real ones, shared with the
// machine: the fuzzer answers the aux bus editor, shows message boxes nowhere and listens to
// every broadcast channel, reading each record whole.
#include <cstring>
#include <memory>

#include "byte_stream.h"
#include "contract_host.h"
#include "machine_library.h"
#include "machine_session.h"
#include "platform/auxbus/auxbus.h"
#include "platform/castlib/castlib.h"
#include "platform/msgbox/msgbox.h"

namespace {

using namespace tickrack;

fuzz::PlatformAnswers answers;
std::unique_ptr<test::MachineLibrary> library;

int ChooseChannel(void* context, const char* machineName, int) {
    if (machineName == nullptr) fuzz::Violation("AB_ShowEditor without a machine name");
    (void)std::strlen(machineName);
    return static_cast<fuzz::PlatformAnswers*>(context)->auxChannel;
}

int ShowBox(void*, void*, const char* text, const char* caption, unsigned int) {
    if (text == nullptr || caption == nullptr) fuzz::Violation("a message box without text or caption");
    (void)std::strlen(text);
    (void)std::strlen(caption);
    return IDOK;
}

void HearBroadcast(void*, int, const c_Broadcast_Params* params) {
    c_Broadcast_Params copy;
    std::memcpy(&copy, params, sizeof copy);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    library = std::make_unique<test::MachineLibrary>(test::LibraryFile{TICKRACK_FUZZ_MACHINE_PATH});
    AB_SetChooser(&ChooseChannel, &answers);
    MB_SetSink(&ShowBox, nullptr);
    for (int channel = 0; channel < BroadcastChannelCount; ++channel) CL_Listen(channel, &HearBroadcast, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ByteStream in(data, size);
    fuzz::MachineSession session(*library, TICKRACK_FUZZ_MACHINE, answers, in);
    session.Run();
    return 0;
}
