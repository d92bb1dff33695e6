/*
 * Parses a --tail value. "auto" gives an automatic tail; any other text must parse in full as a
 * finite number of seconds from 0 to MaxTailSeconds.
 */
#include "tail.h"

#include <cmath>
#include <cstdlib>

#include "engine/host_error.h"

namespace tickrack::host {

using namespace tickrack::engine;

TailSpec ParseTail(const std::string& text, const std::string& where) {
    if (text == "auto") return TailSpec{true, 0.0};
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    // strtod leaves `*end` at '\0' for an empty string, so emptiness is tested on its own. "2.5s"
    // fails the check on `*end`.
    if (text.empty() || end == nullptr || *end != '\0' || !std::isfinite(seconds) || seconds < 0.0 ||
        seconds > MaxTailSeconds)
        throw HostError(where + ": the tail is \"auto\" or a number of seconds from 0 to " +
                        std::to_string(static_cast<int>(MaxTailSeconds)) + ", not " + Quoted(text));
    return TailSpec{false, seconds};
}

}  // namespace tickrack::host
