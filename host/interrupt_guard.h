// Ctrl-C during a render: the render stops at the next tick and cleans up (no half-written
// output stays behind) instead of dying mid-file.
#pragma once

#include <csignal>

namespace tickrack::host {

class InterruptGuard {
public:
    InterruptGuard();
    ~InterruptGuard();  // the previous handlers again
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

    // Throws HostError("interrupted") once SIGINT or SIGTERM has arrived.
    static void Check();

private:
    struct sigaction previousInt_ {};
    struct sigaction previousTerm_ {};
};

}  // namespace tickrack::host
