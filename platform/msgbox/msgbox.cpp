// The non-Windows MessageBoxA: hands each box to the registered sink, or prints it.
#include "msgbox.h"

#include <cstdio>
#include <mutex>

namespace {

struct Registration {
    MB_Sink sink = nullptr;
    void* context = nullptr;
};

std::mutex registrationMutex;
Registration registration;

Registration Current() {
    std::lock_guard<std::mutex> lock(registrationMutex);
    return registration;
}

}  // namespace

int MessageBoxA(void* owner, const char* text, const char* caption, unsigned int type) {
    // The sink runs without the lock held, so it may itself change the registration.
    const Registration current = Current();
    if (current.sink != nullptr) return current.sink(current.context, owner, text, caption, type);

    std::fprintf(stderr, "%s\n%s\n", caption != nullptr ? caption : "",
                 text != nullptr ? text : "");
    std::fflush(stderr);
    return IDOK;
}

void MB_SetSink(MB_Sink sink, void* context) {
    std::lock_guard<std::mutex> lock(registrationMutex);
    registration = Registration{sink, sink != nullptr ? context : nullptr};
}
