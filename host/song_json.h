// Song files: JSON read into a Song, checked for shape and names as it is read, and the
// machines' saved state written back into the same JSON.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "song.h"
#include "song_rules.h"

namespace tickrack::host {

// Throws HostError ("song.json: machines[1]: unknown key 'atributes'") for anything that is
// not a well-formed song, or that asks for more than `rules` allow: a file written outside
// the output folder, more than the limits. Relative file names are taken from `path`'s
// folder; the output folder (audio outputs and command texts) is `outputFolder` when one is
// given, else the song's folder.
Song LoadSong(const fs::path& path, const fs::path& outputFolder = {}, const SongRules& rules = {});
Song ParseSong(const std::string& text, const fs::path& path, const fs::path& outputFolder = {},
               const SongRules& rules = {});

using SavedStates = std::vector<std::pair<std::string, std::vector<uint8_t>>>;  // machine name, bytes

// The song at `songFile` with each machine's "state" set to its saved bytes in base64;
// everything else is kept as it was.
std::string SongTextWithStates(const fs::path& songFile, const SavedStates& states);

}  // namespace tickrack::host
