// Static description of Quinbey protection: parameters, value blocks, descriptor.
#pragma once

#include <cstdint>

#include "contract/descriptor.h"
#include "contract/value_block.h"

namespace quinbey {

constexpr int MaxTracks = 5;

// Parameter indices as the host counts them: the global Mode, then the nine track parameters.
enum ParameterIndex : int {
    ModeParameter = 0,
    ThresholdParameter,
    MaxDeltaParameter,
    LevelParameter,
    AttackParameter,
    SustainParameter,
    ReleaseParameter,
    AttackUnitParameter,
    SustainUnitParameter,
    ReleaseUnitParameter,
    ParameterCount
};

// The three envelope stages share a shape: a raw time, a unit and a length in samples.
enum Stage : int { AttackStage = 0, SustainStage, ReleaseStage, StageCount };

constexpr int StageTimeParameter(int stage) { return AttackParameter + stage; }
constexpr int StageUnitParameter(int stage) { return AttackUnitParameter + stage; }

enum ProtectionMode : uint8_t {
    Analyse = 0,
    AnalyseProtect = 1,
    AnalyseAsr = 2,
    AnalyseAuxAsr = 3,
    AuxAsr = 4,
    Asr = 5,
    Protect = 6,
};

enum TimeUnit : uint8_t {
    Ticks = 0,
    TicksBy256 = 1,
    Samples = 2,
    Milliseconds = 3,
    Seconds = 4,
};

// One track's 15 bytes in TrackValues.
struct TrackValueRecord {
    tickrack::PackedWord threshold;
    tickrack::PackedWord maxDelta;
    tickrack::PackedWord level;
    tickrack::PackedWord time[StageCount];  // Attack, Sustain, Release
    uint8_t unit[StageCount];               // Attack Unit, Sustain Unit, Release Unit
};
static_assert(sizeof(TrackValueRecord) == 15, "a track's values are 15 packed bytes");

// The machine's TrackValues block with its one-byte GlobalValues block directly after it.
struct ValueBlocks {
    TrackValueRecord tracks[MaxTracks];
    uint8_t mode;
};
static_assert(sizeof(ValueBlocks) == 76, "five track records and the Mode byte");

extern const tickrack::ParameterInfo* const ProtectionParameters[ParameterCount];
extern const tickrack::MachineInfoExtended ProtectionInfo;

inline const tickrack::ParameterInfo& Parameter(int index) { return *ProtectionParameters[index]; }

constexpr const char* ShortName = "qb.prot";

}  // namespace quinbey
