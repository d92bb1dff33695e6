/*
 * Subscribes one castlib listener per broadcast channel at construction, keeping only the ids
 * castlib returned as non-negative, and unsubscribes them all at destruction. Each received
 * command is formatted with the tick read through the shared pointer at that moment and written as
 * one line.
 */
#include "broadcast_log.h"

#include <cinttypes>

#include "platform/castlib/castlib.h"

namespace tickrack::engine {

BroadcastLog::BroadcastLog(std::FILE* out, const int64_t* tick) : out_(out), tick_(tick) {
    for (int channel = 0; channel < BroadcastChannelCount; ++channel) {
        const int id = CL_Listen(channel, &BroadcastLog::Receive, this);
        // A negative id is not kept, so the destructor passes only non-negative ids to
        // CL_Unlisten.
        if (id >= 0) listeners_.push_back(id);
    }
}

BroadcastLog::~BroadcastLog() {
    for (int id : listeners_) CL_Unlisten(id);
    std::fflush(out_);
}

void BroadcastLog::FormatLine(char* line, size_t size, int64_t tick, int channel, const c_Broadcast_Params& p) {
    std::snprintf(line, size,
                  "broadcast tick=%" PRId64 " channel=%d command=%u time=%u bytes=%u,%u,%u,%u words=%u,%u,%u,%u",
                  tick, channel, unsigned{p.command}, unsigned{p.time}, unsigned{p.byteParams[0]},
                  unsigned{p.byteParams[1]}, unsigned{p.byteParams[2]}, unsigned{p.byteParams[3]},
                  unsigned{p.wordParams[0]}, unsigned{p.wordParams[1]}, unsigned{p.wordParams[2]},
                  unsigned{p.wordParams[3]});
}

void BroadcastLog::Receive(void* context, int channel, const c_Broadcast_Params* params) {
    auto* self = static_cast<BroadcastLog*>(context);
    // 160 bytes; snprintf cuts a longer line short rather than writing past the buffer.
    char line[160];
    FormatLine(line, sizeof line, *self->tick_, channel, *params);
    std::fprintf(self->out_, "%s\n", line);
}

}  // namespace tickrack::engine
