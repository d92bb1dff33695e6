// The tail of a render: how long it goes on after the song's length so that ringing filters
// and envelope releases are heard to their end. During the tail every source gives silence as
// a signal (zeros that machines process, as from a silent file), so filters ring out.
#pragma once

#include <string>

namespace tickrack::host {

struct TailSpec {
    bool automatic = false;  // until every output has been quiet for a whole tick
    double seconds = 0.0;    // a fixed tail (when not automatic)
};

// "auto" or a number of seconds (0 to MaxTailSeconds); throws HostError naming `where`.
TailSpec ParseTail(const std::string& text, const std::string& where);

constexpr double MaxTailSeconds = 3600.0;
// An automatic tail ends at the latest this long after the song's length (a filter that
// oscillates on its own never falls quiet).
constexpr double AutoTailLimitSeconds = 60.0;
// Quiet: every output sample below -120 dBFS, at the host's scale (full scale 32768).
constexpr float AutoTailQuietLevel = 32768.0f * 1e-6f;

}  // namespace tickrack::host
