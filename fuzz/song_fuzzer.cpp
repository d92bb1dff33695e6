// Song texts into ParseSong. A song is read or refused with a HostError naming the problem
// (one tickrack: line); any other exception, a crash, a sanitizer finding or a stack overflow
// is a finding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "engine/host_error.h"
#include "song_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        tickrack::host::ParseSong(text, "song.json");
    } catch (const tickrack::engine::HostError&) {
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ParseSong threw something other than a HostError: %s\n", e.what());
        std::abort();
    }
    return 0;
}
