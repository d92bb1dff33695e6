// Listens on every castlib channel for the length of a render and writes one line per
// command received, with the tick it arrived in.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

struct c_Broadcast_Params;

namespace tickrack::engine {

class BroadcastLog {
public:
    // Lines go to `out`; `tick` is read when a command arrives.
    BroadcastLog(std::FILE* out, const int64_t* tick);
    ~BroadcastLog();
    BroadcastLog(const BroadcastLog&) = delete;
    BroadcastLog& operator=(const BroadcastLog&) = delete;

    // "broadcast tick=12 channel=0 command=5 time=0 bytes=10,255,255,255 words=65535,65535,65535,65535"
    static void FormatLine(char* line, size_t size, int64_t tick, int channel, const c_Broadcast_Params& p);

private:
    static void Receive(void* context, int channel, const c_Broadcast_Params* params);

    std::FILE* out_;
    const int64_t* tick_;
    std::vector<int> listeners_;
};

}  // namespace tickrack::engine
