/*
 * Treats "-" as standard input or output. ReserveStandardOutputForAudio keeps a close-on-exec copy
 * of descriptor 1 in audioOutput and then points descriptor 1 at standard error.
 * DuplicateAudioOutput hands out fresh copies of that saved descriptor, and fails until the
 * reservation has been made.
 */
#include "standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "engine/host_error.h"

namespace tickrack::host {

using namespace tickrack::engine;

namespace {
// This is process-wide state, and -1 until reserved.
int audioOutput = -1;  // the original standard output, once reserved
}  // namespace

std::string StreamLabel(const fs::path& path, bool output) {
    if (IsStandardStream(path)) return output ? "standard output" : "standard input";
    return path.string();
}

void ReserveStandardOutputForAudio() {
    // A second call returns at once. Otherwise it would copy descriptor 1, which by then is
    // standard error.
    if (audioOutput >= 0) return;
    // Text already buffered in stdout reaches the original standard output now, rather than being
    // flushed after the redirection.
    std::fflush(stdout);
    // The copy is numbered 3 or higher, so it never takes 0, 1 or 2, and it is closed in child
    // programs.
    audioOutput = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (audioOutput < 0) {
        // errno is saved before building the message, since building the message can change errno.
        const int error = errno;
        throw HostError("cannot write audio to standard output: " + std::generic_category().message(error));
    }
    if (dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        const int error = errno;
        throw HostError("cannot send messages to standard error: " + std::generic_category().message(error));
    }
}

bool StandardOutputReservedForAudio() { return audioOutput >= 0; }

int DuplicateAudioOutput() {
    if (audioOutput < 0) throw HostError("standard output ('-') takes audio only from tickrack run");
    const int fd = fcntl(audioOutput, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) {
        const int error = errno;
        throw HostError("cannot write audio to standard output: " + std::generic_category().message(error));
    }
    return fd;
}

}  // namespace tickrack::host
