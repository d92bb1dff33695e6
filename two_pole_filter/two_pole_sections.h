// The filter's signal path: two cascaded resonant two-pole sections.
//
// Each section is a damped oscillator (position p, velocity q) advanced by one step of size
// g = K*K per sample, K being the cutoff coefficient in 0.06..1.0. The step updates the
// position first and then the velocity from the new position, which keeps every setting
// in range stable: for g in (0, 1] and damping in [0.005, 1] the poles stay inside the unit
// circle. Each step below uses the values already updated by the steps before it.
#pragma once

namespace pellam {

struct SectionState {
    double stage1Position = 0.0;
    double stage1Velocity = 0.0;
    double stage2Position = 0.0;
    double stage2Velocity = 0.0;
};

// Low-pass: section 1 follows the input; section 2 follows section 1's position minus
// loResonance times its own output, so a small loResonance raises the passband.
struct LowPassSections {
    double hiResonance;  // damping of section 1, 0.005..1 (small: strong peak)
    double loResonance;  // output feedback of section 2, 0.005..1

    double operator()(SectionState& s, double x, double g) const {
        s.stage1Position += g * s.stage1Velocity;
        s.stage2Position += g * s.stage2Velocity;
        const double y = s.stage2Position;
        s.stage1Velocity += g * ((x - s.stage1Position) - hiResonance * s.stage1Velocity);
        s.stage2Velocity += g * ((s.stage1Position - loResonance * s.stage2Position) - s.stage2Velocity);
        return y;
    }
};

// High-pass: each section outputs what its oscillator does not follow; Lo Resonance has
// no part in it.
struct HighPassSections {
    double hiResonance;  // damping of section 1, 0.005..1

    double operator()(SectionState& s, double x, double g) const {
        s.stage1Position += g * s.stage1Velocity;
        const double h1 = (x - s.stage1Position) - hiResonance * s.stage1Velocity;
        s.stage1Velocity += g * h1;
        s.stage2Position += g * s.stage2Velocity;
        const double y = (h1 - s.stage2Position) - s.stage2Velocity;
        s.stage2Velocity += g * y;
        return y;
    }
};

}  // namespace pellam
