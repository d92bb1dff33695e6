// What every command shares: the options given before it, the console, the machine catalog
// and the settings of a render.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "engine/console.h"
#include "engine/machine_library.h"
#include "song_render.h"

namespace tickrack::host {

using namespace tickrack::engine;

struct GlobalOptions {
    std::vector<std::string> machineDirs;  // searched before the machines beside tickrack
    std::string broadcastLog;              // empty: standard output
    bool exactFloats = false;              // leave flush-to-zero and denormals-are-zero off
    bool noProgress = false;
    std::optional<int> auxChannel;         // the editor's answer when a song gives none
    bool strict = false;                   // a warning fails the render
    std::string tail;                      // "SECONDS" or "auto"; empty: the song's
    bool stats = false;                    // where the time went, after the render
    bool json = false;                     // machine-readable output
};

class HostSession {
public:
    // Throws HostError when the broadcast log cannot be opened.
    explicit HostSession(const GlobalOptions& options);
    ~HostSession();
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    Console console;
    MachineCatalog catalog;
    RenderOptions renderOptions;
    bool json = false;  // run and render print their summary as JSON

private:
    std::FILE* log_ = nullptr;
};

}  // namespace tickrack::host
