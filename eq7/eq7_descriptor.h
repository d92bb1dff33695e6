// Static description of Corvane EQ-7: seven gain parameters, seven attributes, descriptor.
#pragma once

#include <cstdint>

#include "contract/descriptor.h"
#include "contract/value_block.h"

namespace corvane {

constexpr int Eq7BandCount = 7;

// The 14-byte GlobalValues block: one gain word per band, band 0 first.
struct Eq7Values {
    tickrack::PackedWord gains[Eq7BandCount];  // noValue 65535
};
static_assert(sizeof(Eq7Values) == 14, "EQ-7 GlobalValues is 14 packed bytes");

// Attribute i sets band i's shape: the shelves' rolloff (0 and 6) or a peak's bandwidth in Hz.
constexpr int Eq7AttributeCount = 7;

extern const tickrack::MachineInfoExtended Eq7Info;

}  // namespace corvane
