/*
 * Hands out aux-bus channels from a process-wide table of claimed flags guarded by a mutex. The
 * constructor takes the lowest free channel and the destructor releases it.
 */
#include "aux_channels.h"

#include <mutex>

#include "platform/auxbus/auxbus.h"

namespace tickrack::lv2 {

namespace {
std::mutex claimsLock;
bool claimed[AB_ChannelCount] = {};
}  // namespace

AuxChannelClaim::AuxChannelClaim() {
    std::lock_guard<std::mutex> lock(claimsLock);
    for (int c = 0; c < AB_ChannelCount; ++c) {
        if (!claimed[c]) {
            claimed[c] = true;
            channel_ = c;
            return;
        }
    }
}

AuxChannelClaim::~AuxChannelClaim() {
    // A claim that got no channel has nothing to release, so it skips the lock.
    if (channel_ < 0) return;
    std::lock_guard<std::mutex> lock(claimsLock);
    claimed[channel_] = false;
}

}  // namespace tickrack::lv2
