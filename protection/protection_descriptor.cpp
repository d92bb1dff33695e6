/*
 * Defines the fixed records that describe the protection machine's parameters and the machine
 * itself to the host. Each parameter record gives a type, a name, a help text, and its numeric
 * bounds and values. ProtectionParameters lists the records in ParameterIndex order, so
 * Parameter(index) returns the matching record. ProtectionInfo refers to that array and also holds
 * the machine's names and its menu text.
 */
#include "protection_descriptor.h"

namespace quinbey {
namespace {

using tickrack::ByteParameter;
using tickrack::ParameterInfo;
using tickrack::WordParameter;
// All ten parameters use the host's standard flags.
constexpr int32_t F = tickrack::ParameterFlagsStandard;

const ParameterInfo kMode{ByteParameter, "Mode",
    "Modes: 0 Analyse, 1 Ana + Prot, 2 Ana + ASR, 3 Ana + AuxbusASR, 4 ASR, 5 AuxbusASR, 6 Prot",
    0, 6, 255, F, 1};
const ParameterInfo kThreshold{WordParameter, "Threshold",
    "Threshold: 0db=0x8000(32768), +14db=0xFFFE(65534)", 0, 65534, 65535, F, 32768};
const ParameterInfo kMaxDelta{WordParameter, "Max Delta",
    "Max difference: 100%=0xA000(40960), 249%=0xFFFE(65534)", 0, 65534, 65535, F, 40960};
const ParameterInfo kLevel{WordParameter, "Level",
    "Sustain level: 0dB=0x8000(32768), +19.1dB=0xFFFE(65534)", 0, 65534, 65535, F, 0};
const ParameterInfo kAttack{WordParameter, "Attack", "Attack time in units", 0, 65534, 65535, F, 1};
const ParameterInfo kSustain{WordParameter, "Sustain", "Sustain time in units", 0, 65534, 65535, F, 8};
const ParameterInfo kRelease{WordParameter, "Release", "Release time in units", 0, 65534, 65535, F, 1};
// The three unit texts list the TimeUnit values 0 to 4 in enum order.
const ParameterInfo kAttackUnit{ByteParameter, "Attack Unit",
    "Attack Unit: 0=tick (default), 1 ticks/256, 2 samples, 3=ms, 4=seconds", 0, 4, 255, F, 0};
const ParameterInfo kSustainUnit{ByteParameter, "Sustain Unit",
    "Sustain Unit:0=tick (default), 1 ticks/256, 2 samples, 3=ms, 4=seconds", 0, 4, 255, F, 0};
const ParameterInfo kReleaseUnit{ByteParameter, "Release Unit",
    "Release Unit: 0=tick (default), 1 ticks/256, 2 samples, 3=ms, 4=seconds", 0, 4, 255, F, 0};

}  // namespace

// The order must match ParameterIndex. StageTimeParameter and StageUnitParameter count on the
// three times and the three units each being consecutive, in attack, sustain, release order.
const ParameterInfo* const ProtectionParameters[ParameterCount] = {
    &kMode,   &kThreshold, &kMaxDelta,   &kLevel,        &kAttack,
    &kSustain, &kRelease,  &kAttackUnit, &kSustainUnit, &kReleaseUnit};

const tickrack::MachineInfoExtended ProtectionInfo{
    {
        tickrack::EffectMachine,
        14,  // interface version: the record with the reserved pointer
        0,   // flags
        1, MaxTracks,
        1, 9, ProtectionParameters,
        0, nullptr,
        "Quinbey protection", ShortName, "Rasmund",
        "Show analysis\nReset analysis\nSet AuxChannel\nAbout",
    },
    nullptr,
};

}  // namespace quinbey
