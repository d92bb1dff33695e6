// Temporary files that become outputs, and their removal when the process is stopped.
//
// Every temporary file the host creates is listed here until it is renamed into place or
// removed, so that a signal handler can remove what is left without touching the heap.
#pragma once

#include <filesystem>

namespace tickrack::host {

// Creates ".NAME.tickrack-PID-N.tmp" beside `path` (in the same folder, so that a rename
// replaces `path` in one step), exclusively: an existing file or link of that name is never
// opened. The file gets `mode` (less the umask). Returns the open descriptor and sets
// `created` to its name; the name is listed for removal at a signal. Throws HostError.
int CreateTemporaryBeside(const std::filesystem::path& path, unsigned mode, std::filesystem::path& created);

// Lists a file made some other way (a link kept as a backup) for removal at a signal.
void ListTemporary(const std::filesystem::path& name);
// Takes a name off the list (after a rename or an ordinary removal).
void ForgetTemporary(const std::filesystem::path& name);

// Removes every listed temporary file. Async-signal-safe: only unlink() on fixed buffers.
void RemoveTemporariesFromSignal();

}  // namespace tickrack::host
