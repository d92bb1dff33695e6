/*
 * Turns the global options into the session's render settings and opens the broadcast log when one
 * is named. The destructor closes only a log this constructor opened.
 */
#include "host_session.h"

#include "engine/host_error.h"
#include "tail.h"

namespace tickrack::host {

using namespace tickrack::engine;

HostSession::HostSession(const GlobalOptions& options) : catalog(MachineSearchPath(options.machineDirs)) {
    renderOptions.flushDenormals = !options.exactFloats;
    renderOptions.progress = !options.noProgress;
    renderOptions.auxChannel = options.auxChannel;
    renderOptions.strict = options.strict;
    // A bad --tail is reported under the option's own name.
    if (!options.tail.empty()) renderOptions.tail = ParseTail(options.tail, "--tail");
    renderOptions.stats = options.stats;
    json = options.json;
    if (json) renderOptions.broadcastLog = stderr;  // standard output holds the JSON
    if (!options.broadcastLog.empty()) {
        // "w" empties an existing log file. When it opens, it replaces the standard error set just
        // above for --json.
        log_ = std::fopen(options.broadcastLog.c_str(), "w");
        if (log_ == nullptr) throw HostError("cannot write the broadcast log " + Quoted(options.broadcastLog));
        renderOptions.broadcastLog = log_;
    }
}

HostSession::~HostSession() {
    if (log_ != nullptr) std::fclose(log_);
}

}  // namespace tickrack::host
