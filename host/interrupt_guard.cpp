/*
 * Installs one process-wide set of signal handlers for the guard's lifetime and keeps each
 * signal's earlier action in file-level arrays, so the destructor and the handlers can put those
 * actions back. The first stop signal is only recorded in `received`; Check turns that into a
 * HostError at the caller's next poll, and main calls Reraise once cleanup is done. A repeated
 * stop signal or any crash signal goes through HandOn instead, which removes temporaries, restores
 * the earlier action and lets the signal proceed. All of this state is file-level, so the
 * constructor starts from an empty table.
 */
#include "interrupt_guard.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/host_error.h"
#include "temporary_files.h"

namespace tickrack::host {

using namespace tickrack::engine;

namespace {

constexpr int StopSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGPIPE, SIGXCPU,
                               SIGXFSZ, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF};
constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
// 12 stop signals plus 5 crash signals gives 17 slots, one per installed signal in `previous` and
// `installed`.
constexpr int SignalCount = sizeof StopSignals / sizeof StopSignals[0] + sizeof CrashSignals / sizeof CrashSignals[0];

// Holds the first stop signal's number, with 0 meaning none. It is volatile sig_atomic_t so that a
// write made in the handler is seen by Check and Received in ordinary code.
volatile std::sig_atomic_t received = 0;
struct sigaction previous[SignalCount];
int installed[SignalCount];
int installedCount = 0;

// Linear search of the installed table. A signal this guard did not install gives nullptr, and
// HandOn then falls back to SIG_DFL.
const struct sigaction* PreviousAction(int signal) {
    for (int i = 0; i < installedCount; ++i)
        if (installed[i] == signal) return &previous[i];
    return nullptr;
}

// Puts back the handler that was there before (a sanitizer's, or the default) and sends the
// signal again; for a crash, returning re-runs the faulting instruction into that handler.
void HandOn(int signal) {
    RemoveTemporariesFromSignal();
    const struct sigaction* before = PreviousAction(signal);
    if (before != nullptr)
        sigaction(signal, before, nullptr);
    else
        std::signal(signal, SIG_DFL);
    // SIGABRT and the stop signals are raised explicitly because nothing would repeat them
    // otherwise.
    if (signal != SIGSEGV && signal != SIGBUS && signal != SIGILL && signal != SIGFPE) raise(signal);
}

void OnStopSignal(int signal) {
    // A second request while the first is still pending, such as Ctrl-C pressed twice, cleans up
    // at once and lets the signal act.
    if (received != 0) {
        HandOn(signal);
        return;
    }
    received = signal;
}

void OnCrashSignal(int signal) { HandOn(signal); }

void Install(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocking open of a FIFO returns EINTR and is given up
    installed[installedCount] = signal;
    // The old action is stored at the same index as its signal, so PreviousAction and the
    // destructor can pair them.
    sigaction(signal, &action, &previous[installedCount]);
    ++installedCount;
}

}  // namespace

InterruptGuard::InterruptGuard() {
    received = 0;
    installedCount = 0;
    for (int s : StopSignals) Install(s, &OnStopSignal);
    for (int s : CrashSignals) Install(s, &OnCrashSignal);
}

InterruptGuard::~InterruptGuard() {
    // Restores the earlier actions in the reverse order of installation.
    for (int i = installedCount - 1; i >= 0; --i) sigaction(installed[i], &previous[i], nullptr);
    installedCount = 0;
}

void InterruptGuard::Check() {
    if (received == 0) return;
    // sigabbrev_np gives the name without "SIG", or nullptr for an unknown number; SIGINT yields
    // "interrupted by SIGINT; no output was written".
    const char* name = sigabbrev_np(received);
    throw HostError(std::string("interrupted") + (name != nullptr ? std::string(" by SIG") + name : std::string()) +
                    "; no output was written");
}

int InterruptGuard::Received() { return received; }

void InterruptGuard::Reraise(int signal) {
    // Flushes the stdio buffers, since a default signal action ends the process without flushing
    // them.
    std::fflush(nullptr);
    std::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    // Unblocks the signal in case it is masked, so that raise delivers it at once.
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    // Reached only when the default action does not end the process. The exit status follows the
    // shell convention, for example 128 + 2 = 130 for SIGINT.
    _exit(128 + signal);
}

}  // namespace tickrack::host
