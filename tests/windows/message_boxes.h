// About boxes go into the session's transcript instead of a window. Natively through the
// message-box library's sink; on Windows the machine DLL's import of user32's MessageBoxA is
// pointed at a recorder (declared WINAPI like the real one, so a caller that gets the
// calling convention wrong breaks the session), so no window opens under wine.
#pragma once

#include "machine_library.h"
#include "transcript.h"

namespace tickrack::test {

class MessageBoxCapture {
public:
    MessageBoxCapture(const MachineLibrary& library, Transcript& log);
    ~MessageBoxCapture();
    MessageBoxCapture(const MessageBoxCapture&) = delete;
    MessageBoxCapture& operator=(const MessageBoxCapture&) = delete;
};

// The text with every build date ("Mmm dd yyyy", as __DATE__ writes it) replaced by
// "<build date>": native and Windows builds need not be compiled on the same day.
std::string MaskBuildDates(const char* text);

}  // namespace tickrack::test
