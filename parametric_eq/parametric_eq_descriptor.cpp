/*
 * Builds Corvane Parametric EQ's parameter and attribute tables and its descriptor. All nine
 * parameter rows come from Row, so they share the word range 0..65534, the no-value 65535 and the
 * standard flags. PointersTo turns each row array into the pointer table the descriptor refers to.
 */
#include "parametric_eq_descriptor.h"

namespace corvane {
namespace {

using tickrack::AttributeInfo;
using tickrack::ParameterInfo;
using tickrack::WordParameter;
constexpr int32_t F = tickrack::ParameterFlagsStandard;

// Every row is a word 0..65534 with 65535 as "no new value".
constexpr ParameterInfo Row(const char* name, const char* description, int32_t defaultValue) {
    // A default of 32767 sits mid-range, which the descriptions give as 0 dB for the gains.
    return {WordParameter, name, description, 0, 65534, 65535, F, defaultValue};
}

// Order matters: the descriptor takes the first six rows as global parameters and the last three
// as track parameters, matching ParaEqGlobalValues and ParaEqTrackValues.
const ParameterInfo kRows[ParaEqGlobalCount + ParaEqTrackParameterCount] = {
    Row("LPF-Gain", "Lowpass shelving EQ gain (7FFF = 0dB)", 32767),
    Row("LPF-Freq.", "Lowpass shelving EQ corner frequency", 32767),
    Row("LPF-Shelf", "Lowpass shelving EQ rolloff (0 = max steepness)", 0),
    Row("HPF-Gain", "Highpass shelving EQ gain (7FFF = 0dB)", 32767),
    Row("HPF-Freq.", "Highpass shelving EQ corner frequency", 32767),
    Row("HPF-Shelf", "Highpass shelving EQ rolloff (0 = max steepness)", 0),
    Row("Gain", "Bandpass shelving EQ gain (7FFF = 0dB)", 32767),
    Row("Freq.", "Bandpass shelving EQ center frequency", 32767),
    Row("BWidth", "Bandpass shelving EQ bandwidth", 32767),
};

constexpr auto kParameters = tickrack::PointersTo(kRows);

// The frequency attributes stop just below half the 44100 Hz design rate.
const AttributeInfo kAttributes[ParaEqAttributeCount] = {
    {"Min/max gain (dB)", 3, 120, 36},
    {"Min. frequency (Hz)", 1, 22049, 10},
    {"Max. frequency (Hz)", 1, 22049, 22000},
    {"Frequency non-linearity", 0, 10, 6},
    {"Min. rolloff slope", 2, 10000, 100},
    {"Min. bandwidth (Hz)", 1, 100000, 100},
    {"Max. bandwidth (Hz)", 1, 100000, 20000},
    {"Bandwidth non-linearity", 0, 10, 3},
};

// Holds pointers into kAttributes, in ParaEqAttribute order.
constexpr auto kAttributeTable = tickrack::PointersTo(kAttributes);

}  // namespace

// The machine allows one to sixteen tracks, each with its own peaking band.
const tickrack::MachineInfoExtended ParaEqInfo{
    {
        tickrack::EffectMachine,
        15,  // interface version
        tickrack::InputMixingFlag,
        ParaEqMinTracks, ParaEqMaxTracks,
        ParaEqGlobalCount, ParaEqTrackParameterCount, kParameters.items,
        ParaEqAttributeCount, kAttributeTable.items,
        "Corvane Parametric EQ", "ParaEQ", "Fennick",
        "About...",
    },
    nullptr,
};

}  // namespace corvane
