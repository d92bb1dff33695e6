// Aux-bus channels for side chains. The bus is one per process, shared by every plug-in
// instance in the host, so each instance with a side chain claims a channel of its own and
// feeds only that one: two instances never hear each other's side chain, and no instance
// has to clear the others' feeds.
#pragma once

namespace tickrack::lv2 {

class AuxChannelClaim {
public:
    AuxChannelClaim();   // the lowest free channel, or none when all are taken
    ~AuxChannelClaim();  // free again
    AuxChannelClaim(const AuxChannelClaim&) = delete;
    AuxChannelClaim& operator=(const AuxChannelClaim&) = delete;

    int channel() const { return channel_; }  // -1: none
    bool held() const { return channel_ >= 0; }

private:
    int channel_ = -1;
};

}  // namespace tickrack::lv2
