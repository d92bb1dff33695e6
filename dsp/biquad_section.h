// BiquadSection: the second-order recursive filter both Corvane equalisers are built from.
//
// Three designs (low shelf, high shelf, peaking band) write the coefficients; two in-place
// block filters (mono on the left channel, interleaved stereo on both) run the history, and
// biquad_cascade.h runs several sections in series (the kernels are in biquad_kernels.cpp).
// Designs never touch the history, so a new design takes effect from the next sample.
// Every design is stable as stored: where the float coefficients of the formulas would put a
// pole on or outside the unit circle (extreme settings near 0 Hz or half the design rate),
// the frequency moves inwards to the nearest stable design; all other designs are exactly
// the formulas' (see NearestStable in biquad_section.cpp).
//
// The record is plain: no constructor, no virtual operations. Its owner decides when it is
// cleared and designed; value-initialise it (`BiquadSection s{}`) for a defined start.
#pragma once

#include <type_traits>

namespace corvane {

// Every design assumes this rate, whatever rate the host runs at.
constexpr double DesignSampleRate = 44100.0;

// One channel's history, newest first.
struct BiquadHistory {
    float in0, in1, in2;     // inputs
    float out0, out1, out2;  // outputs
};

struct BiquadSection {
    BiquadHistory left;   // channel 0; the mono filter uses it alone
    BiquadHistory right;  // channel 1
    float b0, b1, b2;     // feed-forward coefficients
    float a1, a2;         // feedback coefficients (the leading 1 is not stored)

    // Shelf designs. gainDb: the shelf's gain; frequency: the corner in Hz, below half the
    // design rate; slope in (0, 1], 1 the steepest shelf that still rises monotonically.
    void DesignLowShelf(double gainDb, double frequency, double slope);
    void DesignHighShelf(double gainDb, double frequency, double slope);
    // Peaking band of gainDb at `centre` Hz; the quality factor is centre / bandwidth (Hz).
    // b1 and a1 hold the very same float.
    void DesignPeak(double gainDb, double centre, double bandwidth);

    // Zeroes in0, in1, out0, out1 of both channels. in2 and out2 are overwritten before they
    // are read, so the section then behaves as if its whole history were zero.
    void ClearHistory();

    // Filter in place; count >= 1 (samples, or left/right frames).
    void ProcessMonoBlock(float* samples, int count);
    void ProcessStereoBlock(float* frames, int count);
};

static_assert(std::is_trivial<BiquadSection>::value, "BiquadSection is a plain record");
static_assert(sizeof(BiquadSection) == 17 * sizeof(float), "12 history floats, 5 coefficients");

}  // namespace corvane
