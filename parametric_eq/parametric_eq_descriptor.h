// Static description of Corvane Parametric EQ: six global and three track parameters, eight
// attributes, and the descriptor.
#pragma once

#include <cstdint>

#include "contract/descriptor.h"
#include "contract/value_block.h"

namespace corvane {

constexpr int ParaEqGlobalCount = 6;  // rows 0-2 the low shelf, rows 3-5 the high shelf
constexpr int ParaEqTrackParameterCount = 3;  // rows 6-8: a track's peaking band
constexpr int ParaEqMaxTracks = 16;
constexpr int ParaEqMinTracks = 1;
constexpr int ParaEqAttributeCount = 8;

// Attribute indices, in table order.
enum ParaEqAttribute : int {
    GainRangeAttribute = 0,         // +-dB at the ends of every gain control
    MinFrequencyAttribute = 1,      // Hz
    MaxFrequencyAttribute = 2,      // Hz
    FrequencyCurveAttribute = 3,    // non-linearity, 0 = straight
    MinRolloffSlopeAttribute = 4,   // the gentlest shelf is slope 1 / this
    MinBandwidthAttribute = 5,      // Hz
    MaxBandwidthAttribute = 6,      // Hz
    BandwidthCurveAttribute = 7,    // non-linearity, 0 = straight
};

// The 12-byte GlobalValues block: rows 0-5, one word each.
struct ParaEqGlobalValues {
    tickrack::PackedWord rows[ParaEqGlobalCount];
};
static_assert(sizeof(ParaEqGlobalValues) == 12, "Parametric EQ GlobalValues is 12 packed bytes");

// One track's 6-byte record in TrackValues: rows 6, 7, 8.
struct ParaEqTrackValues {
    tickrack::PackedWord rows[ParaEqTrackParameterCount];
};
static_assert(sizeof(ParaEqTrackValues) == 6, "a Parametric EQ track record is 6 packed bytes");

extern const tickrack::MachineInfoExtended ParaEqInfo;

}  // namespace corvane
