/*
 * Declares the equaliser's static tables for the host: a word parameter for each band's gain, an
 * attribute for each band's shape, and the machine record that points to both. The gains are
 * global parameters and there are no tracks. Parameter i and attribute i both belong to band i, an
 * order the machine code relies on when it indexes gains and attributes by band. All the tables
 * have static storage, so the record's pointers stay valid while the library is loaded.
 */
#include "eq7_descriptor.h"

namespace corvane {
namespace {

using tickrack::AttributeInfo;
using tickrack::ParameterInfo;
using tickrack::WordParameter;
constexpr int32_t F = tickrack::ParameterFlagsStandard;

// Every gain runs 0..65534 with 32767 as 0 dB; 65535 means "no new value".
constexpr ParameterInfo Gain(const char* name, const char* description) {
    // The default 32767 makes a new instance start flat, at 0 dB on every band.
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

// kParameters.items serves as the record's parameter table below.
constexpr auto kParameters = tickrack::PointersTo(kGains);

// Each entry is a name, a minimum, a maximum and a default. The shelves default to a rolloff of
// 10, which the machine turns into slope 1.
const AttributeInfo kAttributes[Eq7AttributeCount] = {
    {"low-freq. rolloff", 10, 10000, 10},
    {"mid-freq1 bandwith (Hz)", 1, 50000, 160},
    {"mid-freq2 bandwith (Hz)", 1, 50000, 400},
    {"mid-freq3 bandwith (Hz)", 1, 50000, 1000},
    {"mid-freq4 bandwith (Hz)", 1, 50000, 2500},
    {"mid-freq5 bandwith (Hz)", 1, 50000, 6300},
    {"high-freq. rolloff", 10, 10000, 10},
};

constexpr auto kAttributeTable = tickrack::PointersTo(kAttributes);

}  // namespace

// The parameter count is Eq7BandCount and the track parameter count is 0, which matches the
// 14-byte Eq7Values block with no track records.
const tickrack::MachineInfoExtended Eq7Info{
    {
        tickrack::EffectMachine,
        15,  // interface version
        tickrack::InputMixingFlag,
        0, 0,  // no tracks
        Eq7BandCount, 0, kParameters.items,
        Eq7AttributeCount, kAttributeTable.items,
        "Corvane EQ-7", "EQ-7", "Fennick",
        "About...",
    },
    nullptr,
};

}  // namespace corvane
