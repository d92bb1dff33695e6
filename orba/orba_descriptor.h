// Static description of Valdre ORBA: its parameters, its value block and its descriptor.
#pragma once

#include <cstdint>

#include "contract/descriptor.h"
#include "contract/value_block.h"

namespace valdre {

// Global parameters, in descriptor order (the order of the value block's fields).
enum OrbaParameter : int {
    LowCutoffParameter,
    HighCutoffParameter,
    LowGainParameter,
    MidGainParameter,
    HighGainParameter,
    InertiaParameter,
    OrbaParameterCount,
};

// The five byte parameters come first; Inertia is the one word.
constexpr int ByteParameterCount = 5;

// The 7-byte GlobalValues block.
struct OrbaValues {
    uint8_t bytes[ByteParameterCount];  // noValue 255
    tickrack::PackedWord inertia;       // tenths of a tick; noValue 0
};
static_assert(sizeof(OrbaValues) == 7, "ORBA GlobalValues is 7 packed bytes");

// Rows of the parameter table, indexed by OrbaParameter.
extern const tickrack::ParameterInfo* const OrbaParameters[OrbaParameterCount];

extern const tickrack::MachineInfoExtended OrbaInfo;

}  // namespace valdre
