/*
 * Defines the filter's five byte parameters, the descriptor that points at them, and the about-box
 * texts. Every parameter uses 255 as its no-value byte, above each range's maximum of at most 254,
 * so the marker never collides with a real value.
 */
#include "two_pole_filter_descriptor.h"

namespace pellam {
namespace {

using tickrack::ByteParameter;
using tickrack::ParameterInfo;
// The same standard flags for every parameter.
constexpr int32_t F = tickrack::ParameterFlagsStandard;
constexpr int32_t NoValue = 255;

const ParameterInfo kType{ByteParameter, "Type", "Filter type (0=LP. 1=HP)", 0, 1, NoValue, F, 0};
const ParameterInfo kCutOff{ByteParameter, "CutOff", "Filter cutoff", 0, 240, NoValue, F, 240};
const ParameterInfo kHiResonance{ByteParameter, "Hi Resonance", "Stopband resonance",
                                 0, 128, NoValue, F, 64};
const ParameterInfo kLoResonance{ByteParameter, "Lo Resonance",
                                 "Passband resonance (n/a for highpass)", 0, 128, NoValue, F, 8};
const ParameterInfo kInertia{ByteParameter, "Inertia", "Inertia of the cutoff parameter",
                             0, 254, NoValue, F, 1};

}  // namespace

// Order must follow the FilterParameter enum, whose indices are also the value bytes' offsets.
const ParameterInfo* const FilterParameters[FilterParameterCount] = {
    &kType, &kCutOff, &kHiResonance, &kLoResonance, &kInertia};

// No tracks and no attributes. Its command list has no newline, so MenuEntries sees one entry,
// command 0, the one Command handles.
const tickrack::MachineInfo TwoPoleFilterInfo{
    tickrack::EffectMachine,
    12,  // interface version: the short record
    0,   // flags
    0, 0,
    FilterParameterCount, 0, FilterParameters,
    0, nullptr,
    "Pellam's 2p Filter", "2p Filter", "Brennick aka Pellam",
    "About...",
};

// Shown by Command 0 through MessageBoxA.
const char AboutCaption[] = "About 2p Filter";
const char AboutText[] =
    "Pellam's 2p Filter\n"
    "\n"
    "Two cascaded resonant two-pole sections, low-pass or high-pass.\n"
    "Inertia glides the cutoff to each new value over that many ticks.\n"
    "\n"
    "By Brennick aka Pellam.";

}  // namespace pellam
