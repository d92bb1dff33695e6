// Biquad sections in series over one block, in place: sections[0] hears the input first.
//
// The result is bit for bit that of running each section's block filter over the whole block
// in turn (the same products, sums in the same order, the same float roundings per sample);
// only the order in which the work is done differs. The sections advance as a wavefront
// (section k works on frames a few frames behind section k - 1), so that their serial
// recurrences overlap instead of waiting for each other; in stereo the two channels share
// one SSE2 register, in mono two neighbouring sections do. Under any one MXCSR setting the
// output bits are those of the plain loop.
#pragma once

#include "dsp/biquad_section.h"

namespace corvane {

// Mono on each section's left history; count samples (none for count <= 0). sectionCount >= 0.
void ProcessMonoCascade(BiquadSection* const* sections, int sectionCount, float* samples, int count);
// Interleaved left/right frames on both histories; count frames.
void ProcessStereoCascade(BiquadSection* const* sections, int sectionCount, float* frames, int count);

}  // namespace corvane
