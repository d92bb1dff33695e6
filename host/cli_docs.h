// Shell completion scripts and the man page, generated from the command line's own
// definition (its commands, options and help texts) and from the machines found, so that
// they never drift from what tickrack accepts.
#pragma once

#include <string>

namespace CLI {
class App;
}
namespace tickrack::engine {
class MachineCatalog;
}

namespace tickrack::host {

// "bash" or "zsh": a script that completes commands, options, machine names and, after
// --set and --attr, the parameter and attribute names of the machine given to run.
std::string CompletionScript(const CLI::App& app, engine::MachineCatalog& catalog, const std::string& shell);

// The man page (roff) of `app`: every command with its arguments and options.
std::string ManPage(const CLI::App& app, const std::string& version);

}  // namespace tickrack::host
