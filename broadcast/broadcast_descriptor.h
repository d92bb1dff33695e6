// Static description of Sablewood Broadcast: its parameters and descriptor.
#pragma once

#include "contract/descriptor.h"
#include "contract/value_block.h"

namespace sablewood {

// The 16-byte GlobalValues block, in parameter order.
struct BroadcastValues {
    uint8_t channel;                  // channel mask; noValue 0
    tickrack::PackedWord time;        // noValue 65535
    uint8_t command;                  // noValue 0
    uint8_t bytes[4];                 // noValue 255
    tickrack::PackedWord words[4];    // noValue 65535
};
static_assert(sizeof(BroadcastValues) == 16, "Broadcast GlobalValues is 16 packed bytes");

extern const tickrack::MachineInfo BroadcastInfo;

}  // namespace sablewood
