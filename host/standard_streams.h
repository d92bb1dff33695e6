// "-" as a file name: standard input or standard output, as audio tools take it.
//
// While audio goes to standard output, descriptor 1 is pointed at standard error, so that
// everything else printed on standard output (the host's notes, machine texts, broadcast
// lines, whatever a library prints) lands beside the warnings and the audio stays clean. The
// audio is written to a copy of the original descriptor.
#pragma once

#include <filesystem>
#include <string>

namespace tickrack::host {

namespace fs = std::filesystem;

inline bool IsStandardStream(const fs::path& path) { return path == "-"; }

// "standard input" / "standard output" for "-", else the path as written.
std::string StreamLabel(const fs::path& path, bool output);

// Takes standard output for audio: keeps a copy of descriptor 1 for it and sends descriptor 1
// (and stdout) to standard error from now on. Call once, before anything is printed.
void ReserveStandardOutputForAudio();
bool StandardOutputReservedForAudio();
// A new descriptor for the audio (the caller closes it); throws HostError unless reserved.
int DuplicateAudioOutput();

}  // namespace tickrack::host
