/*
 * Starts, resets and advances the track envelope records that the inline StepEnvelope and
 * ProtectSample run on. StartTrack loads the parameter defaults. ResetEnvelope returns a track to
 * idle at unity gain and keeps its settings. RefreshStageLength reloads the running stage's length
 * after Tick. EndStage moves Attack to Sustain, Sustain to Release, and Release to Idle.
 */
#include "track_envelope.h"

#include "value_laws.h"

namespace quinbey {

void StartTrack(TrackEnvelope& t, const tickrack::MasterInfo& master) {
    t.threshold = 4.0f * static_cast<float>(Parameter(ThresholdParameter).defaultValue);
    t.maxDelta = 4.0f * static_cast<float>(Parameter(MaxDeltaParameter).defaultValue);
    t.level = 4.0f * static_cast<float>(Parameter(LevelParameter).defaultValue);
    for (int stage = 0; stage < StageCount; ++stage) {
        t.time[stage] = static_cast<uint16_t>(Parameter(StageTimeParameter(stage)).defaultValue);
        t.unit[stage] = static_cast<uint8_t>(Parameter(StageUnitParameter(stage)).defaultValue);
        t.length[stage] = UnitsToSamples(t.unit[stage], t.time[stage], master);
    }
    t.step = 0.0;
    t.gain = 1.0;
    t.lastInput = 0.0f;
    t.peak = 0.0f;
    t.state = Idle;
}

void ResetEnvelope(TrackEnvelope& t) {
    t.step = 0.0;
    t.gain = 1.0;
    t.state = Idle;
    t.lastInput = 0.0f;
    t.peak = 0.0f;
}

void RefreshStageLength(TrackEnvelope& t) {
    switch (t.state) {
        case Attack: t.stageLength = t.length[AttackStage]; break;
        case Sustain: t.stageLength = t.length[SustainStage]; break;
        case Release: t.stageLength = t.length[ReleaseStage]; break;
        case Idle: break;
    }
}

void EndStage(TrackEnvelope& t) {
    switch (t.state) {
        case Attack:
            t.step = 0.0;
            // Sustain takes the exact gain that brings the attack's peak to Level, rather than the
            // value the ramp ended on.
            t.gain = PeakGain(t.level, t.peak);
            t.stageLength = t.length[SustainStage];
            t.state = Sustain;
            break;
        case Sustain:
            t.peak = 0.0f;
            t.stageLength = t.length[ReleaseStage];
            t.state = Release;
            // Release ramps back to unity over its length: gain 0.25 over 100 samples gives a step
            // of 0.0075. A zero length keeps the old step and ends on StepEnvelope's next loop
            // pass.
            if (t.length[ReleaseStage] != 0) t.step = (1.0 - t.gain) / t.length[ReleaseStage];
            break;
        case Release:
        case Idle:
            t.step = 0.0;
            t.gain = 1.0;
            t.state = Idle;
            break;
    }
}

}  // namespace quinbey
