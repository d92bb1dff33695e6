// Song files: JSON read into a Song, checked for shape and names as it is read, and the
// machines' saved state written back into the same JSON.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "song.h"

namespace tickrack::host {

// Throws HostError ("song.json: machines[1]: unknown key 'atributes'") for anything that is
// not a well-formed song. Relative file names are taken from `path`'s folder, those of
// outputs (audio and command texts) from `outputFolder` when one is given.
Song LoadSong(const fs::path& path, const fs::path& outputFolder = {});
Song ParseSong(const std::string& text, const fs::path& path, const fs::path& outputFolder = {});

using SavedStates = std::vector<std::pair<std::string, std::vector<uint8_t>>>;  // machine name, bytes

// Rewrites the song at `songFile` into `destination` (which may be the same file) with each
// machine's "state" set to its saved bytes in base64; everything else is kept as it was.
void WriteStatesIntoSong(const fs::path& songFile, const fs::path& destination, const SavedStates& states);

// Writes `text` to `path` through a temporary file beside it, renamed when complete.
void WriteFileAtomically(const fs::path& path, const std::string& text);

}  // namespace tickrack::host
