#include "eq7_descriptor.h"

namespace corvane {
namespace {

using tickrack::AttributeInfo;
using tickrack::ParameterInfo;
using tickrack::WordParameter;
constexpr int32_t F = tickrack::ParameterFlagsStandard;

// Every gain runs 0..65534 with 32767 as 0 dB; 65535 means "no new value".
constexpr ParameterInfo Gain(const char* name, const char* description) {
    return {WordParameter, name, description, 0, 65534, 65535, F, 32767};
}

const ParameterInfo kGains[Eq7BandCount] = {
    Gain("63 Hz", "Gain @ <63 Hz (0 = -36dB, 7FFF = 0dB, FFFE = +36dB)"),
    Gain("160 Hz", "Gain @ 160 Hz (0 = -36dB, 7FFF = 0dB, FFFE = +36dB)"),
    Gain("400 Hz", "Gain @ 400 Hz (0 = -36dB, 7FFF = 0dB, FFFE = +36dB)"),
    Gain("1 kHz", "Gain @ 1 kHz (0 = -36dB, 7FFF = 0dB, FFFE = +36dB)"),
    Gain("2.5 kHz", "Gain @ 2.5 kHz (0 = -36dB, 7FFF = 0dB, FFFE = +36dB)"),
    Gain("6.3 kHz", "Gain @ 6.3 kHz (0 = -36dB, 7FFF = 0dB, FFFE = +36dB)"),
    Gain("16 kHz", "Gain @ >16 kHz (0 = -36dB, 7FFF = 0dB, FFFE = +36dB)"),
};

const ParameterInfo* const kParameters[Eq7BandCount] = {
    &kGains[0], &kGains[1], &kGains[2], &kGains[3], &kGains[4], &kGains[5], &kGains[6]};

const AttributeInfo kAttributes[Eq7AttributeCount] = {
    {"low-freq. rolloff", 10, 10000, 10},
    {"mid-freq1 bandwith (Hz)", 1, 50000, 160},
    {"mid-freq2 bandwith (Hz)", 1, 50000, 400},
    {"mid-freq3 bandwith (Hz)", 1, 50000, 1000},
    {"mid-freq4 bandwith (Hz)", 1, 50000, 2500},
    {"mid-freq5 bandwith (Hz)", 1, 50000, 6300},
    {"high-freq. rolloff", 10, 10000, 10},
};

const AttributeInfo* const kAttributeTable[Eq7AttributeCount] = {
    &kAttributes[0], &kAttributes[1], &kAttributes[2], &kAttributes[3],
    &kAttributes[4], &kAttributes[5], &kAttributes[6]};

}  // namespace

const tickrack::MachineInfoExtended Eq7Info{
    {
        tickrack::EffectMachine,
        15,  // interface version
        tickrack::InputMixingFlag,
        0, 0,  // no tracks
        Eq7BandCount, 0, kParameters,
        Eq7AttributeCount, kAttributeTable,
        "Corvane EQ-7", "EQ-7", "Fennick",
        "About...",
    },
    nullptr,
};

}  // namespace corvane
