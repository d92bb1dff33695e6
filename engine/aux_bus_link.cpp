/*
 * Binds this object as the aux bus's chooser for as long as it lives. Each block, FeedBlock mixes
 * every feed's one source down to mono and passes it to that feed's channel, and EndBlock silences
 * the channels again.
 */
#include "aux_bus_link.h"

#include "platform/auxbus/auxbus.h"

namespace tickrack::engine {

AuxBusLink::AuxBusLink(Chooser chooser) : chooser_(std::move(chooser)) { AB_SetChooser(&AuxBusLink::Choose, this); }

AuxBusLink::~AuxBusLink() {
    AB_SetChooser(nullptr, nullptr);
    AB_ClearFeeds();
}

void AuxBusLink::AddFeed(int channel, SignalNode* from) {
    // Unit amplitude, so the mono block is the source as it is, or the average of its two
    // channels.
    feeds_.push_back(Feed{channel, {Connection{from, 1.0f, false}}, {}});
}

void AuxBusLink::FeedBlock(int frames) {
    for (Feed& feed : feeds_) {
        MixInputs(feed.mono, 1, frames, feed.source);
        AB_Feed(feed.channel, feed.mono, frames);
    }
}

void AuxBusLink::EndBlock() {
    if (!feeds_.empty()) AB_ClearFeeds();
}

int AuxBusLink::Choose(void* context, const char* machineName, int currentChannel) {
    return static_cast<AuxBusLink*>(context)->chooser_(machineName, currentChannel);
}

}  // namespace tickrack::engine
