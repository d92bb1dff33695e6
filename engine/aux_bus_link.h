// The host's side of the aux bus for a render: the song's sources fed to their channels
// block by block, and the answer to a machine's "which channel?" editor.
#pragma once

#include <functional>
#include <vector>

#include "block_signal.h"
#include "timing.h"

namespace tickrack::engine {

class AuxBusLink {
public:
    // (machine name, current channel) -> the channel to bind, or -1 for none.
    using Chooser = std::function<int(const char* machineName, int currentChannel)>;

    explicit AuxBusLink(Chooser chooser);
    ~AuxBusLink();  // no chooser, every channel silent again
    AuxBusLink(const AuxBusLink&) = delete;
    AuxBusLink& operator=(const AuxBusLink&) = delete;

    void AddFeed(int channel, SignalNode* from);

    // Before the machines' processing: each fed channel gets its source's block (mono; a
    // stereo source is the average of its channels, a source without signal is silence).
    void FeedBlock(int frames);
    // After the block: every channel back to silence.
    void EndBlock();

private:
    static int Choose(void* context, const char* machineName, int currentChannel);

    struct Feed {
        int channel;
        std::vector<Connection> source;  // the one source, in the shape MixInputs takes
        float mono[MaxBlockFrames];
    };
    Chooser chooser_;
    std::vector<Feed> feeds_;
};

}  // namespace tickrack::engine
