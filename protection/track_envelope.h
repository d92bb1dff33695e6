// One track's envelope record and the two per-sample operations that run on it: the
// attack-sustain-release gain envelope and, on the first track, the clip protector.
//
// Counters and stage lengths are unsigned 32-bit and wrap; gain and step are doubles
// applied to float samples. No allocation, no transcendental functions.
#pragma once

#include <cmath>
#include <cstdint>

#include "contract/machine.h"
#include "protection_descriptor.h"

namespace quinbey {

enum EnvelopeState : int32_t {
    Idle = 0,
    Attack = 1,
    Sustain = 2,
    Release = 4,
};

struct TrackEnvelope {
    uint8_t unit[StageCount] = {};    // TimeUnit of each stage
    uint16_t time[StageCount] = {};   // last raw times received
    float threshold = 0.0f;           // decoded Threshold (32768 = full scale)
    float maxDelta = 0.0f;            // decoded Max Delta (amplitude difference)
    float level = 0.0f;               // decoded Level (target amplitude)
    uint32_t counter = 0;             // samples spent in the stage; also the mute counter
    uint32_t stageLength = 0;         // length of the current stage
    double step = 0.0;                // gain increment per sample in the current stage
    double gain = 1.0;                // 1.0 = unity
    float lastInput = 0.0f;           // detector input of the previous sample
    float peak = 0.0f;                // magnitude that started the running attack
    uint32_t length[StageCount] = {}; // stage lengths in samples
    EnvelopeState state = Idle;
};

// The smallest peak that an envelope scales to Level: the smallest nonzero Threshold (raw 1).
// A trigger can come from a far smaller sample (Threshold 0, or a jump past Max Delta onto a
// near-silent one); scaling a peak of 1e-35 to Level would set a gain near 1e39 and blow the
// samples after it up to 1e33 or inf. Such a peak counts as this one.
constexpr float SmallestScaledPeak = 1.0f;

// The gain that scales `peak` to `level`.
inline double PeakGain(float level, float peak) {
    return static_cast<double>(level) / (peak < SmallestScaledPeak ? SmallestScaledPeak : peak);
}

// A new track's values: the parameter defaults (the amplitudes at four times their raw
// defaults), lengths converted with the host's timing as it is now, idle at unity gain.
// The counter and the current stage length are left alone: every trigger sets them.
void StartTrack(TrackEnvelope& t, const tickrack::MasterInfo& master);

// What a Mode value does to the first track when the current mode protects.
void ResetEnvelope(TrackEnvelope& t);

// The current stage's length after a tick may have changed the stage lengths.
void RefreshStageLength(TrackEnvelope& t);

// The stage that just ran out hands over to the next one.
void EndStage(TrackEnvelope& t);

// Clip protection on the first track: a sample above the threshold, or one that jumps from
// the last envelope input by more than the max delta, mutes itself and the following ones,
// attack length samples in all. Returns the sample to write back.
inline float ProtectSample(TrackEnvelope& t, float x) {
    if (std::fabs(x) > t.threshold || std::fabs(x - t.lastInput) > t.maxDelta) {
        t.counter = 0;
        t.stageLength = t.length[AttackStage];
        t.state = Attack;
    }
    if (t.state != Idle) {
        const uint32_t k = t.counter;
        t.counter = k + 1;
        if (k >= t.stageLength)
            t.state = Idle;
        else
            return 0.0f;
    }
    return x;
}

// One sample of the envelope: `d` is the detector value, `s` the sample to scale.
// Returns the scaled sample.
inline float StepEnvelope(TrackEnvelope& t, float d, float s) {
    const float a = std::fabs(d);
    if (t.peak < a && (a > t.threshold || std::fabs(d - t.lastInput) > t.maxDelta)) {
        if (t.state != Attack) t.counter = 0;  // a louder sample during the attack keeps it
        t.state = Attack;
        t.peak = a;
        t.stageLength = t.length[AttackStage];
        const uint32_t remaining = t.length[AttackStage] - t.counter;  // wraps if overrun
        if (t.length[AttackStage] != 0 && remaining != 0)
            t.step = (PeakGain(t.level, a) - t.gain) / remaining;
    }
    t.lastInput = d;
    while (t.state != Idle) {
        if (++t.counter <= t.stageLength) {
            t.gain += t.step;
            break;
        }
        t.counter = 0;
        EndStage(t);  // the new stage's first sample is this one
    }
    return static_cast<float>(t.gain * s);
}

}  // namespace quinbey
