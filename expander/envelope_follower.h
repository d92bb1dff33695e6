// The expander's level detector: a two-state critically damped low-pass (damping factor 2)
// whose coefficient is chosen per sample between attack and release.
//
// Each step tries both coefficients and keeps the trial that moves the level the way the
// faster coefficient would (up when the attack is faster, down when the release is), so a
// rising level follows the attack time and a falling one the release time, whichever of the
// two is larger. State and coefficients are 32-bit floats; a coefficient is
// 2 pi / (time * sample rate) and stays well below 1 at audio rates.
#pragma once

namespace corvane {

struct EnvelopeFollower {
    float level = 0.0f;        // second state, the follower's output
    float band = 0.0f;         // first state
    float attackCoef = 0.0f;
    float releaseCoef = 0.0f;

    // One step with input x >= 0; returns the new level. Ties take the release trial.
    float Follow(float x) {
        const float e = x - (2.0f * band + level);
        const float bandA = band + attackCoef * e;
        const float levelA = level + attackCoef * bandA;
        const float bandR = band + releaseCoef * e;
        const float levelR = level + releaseCoef * bandR;
        const bool takeAttack = attackCoef > releaseCoef ? levelA > levelR : levelA < levelR;
        band = takeAttack ? bandA : bandR;
        level = takeAttack ? levelA : levelR;
        return level;
    }
};

}  // namespace corvane
