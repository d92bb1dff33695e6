// Signals while tickrack works: no half-written output may stay behind, whatever stops it.
//
// A stop request (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXCPU, SIGXFSZ, SIGALRM, SIGUSR1,
// SIGUSR2, SIGVTALRM, SIGPROF) is noted; the render stops at its next tick, the temporary files
// are removed as the stack unwinds, and main() ends the process by the same signal. A second
// request, or a crash (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT), removes the temporary files at
// once from the handler and lets the signal take its course.
#pragma once

#include <csignal>

namespace tickrack::host {

class InterruptGuard {
public:
    InterruptGuard();
    ~InterruptGuard();  // the previous handlers again
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

    // Throws HostError("interrupted ...") once a stop request has arrived.
    static void Check();
    // The signal that asked to stop, or 0.
    static int Received();
    // Ends the process by `signal` with its default action (after the cleanup is done).
    [[noreturn]] static void Reraise(int signal);
};

}  // namespace tickrack::host
