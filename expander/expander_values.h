// How a parameter word (0..65534) maps to the expander's quantities and to its display text.
// Tick and DescribeValue share these, so a text always shows what the machine does with it.
#pragma once

#include <cstddef>

namespace corvane {

double ThresholdDecibels(int v);   // -64 dB at 0 .. +16 dB at 65534
double ThresholdAmplitude(int v);  // in sample units, 32768 = 0 dB
double ExpansionRatio(int v);      // 25^(v / 65534): 1 at 0, 5 at 32767, 25 at 65534
double AttackSeconds(int v);       // 1 ms .. 100 ms
double ReleaseSeconds(int v);      // 10 ms .. 3 s

// The level follower's coefficient for a time of `seconds` at `sampleRate` samples per
// second: 2 pi / (seconds * sampleRate).
float FollowerCoefficient(double seconds, int sampleRate);

// Writes the display text of `value` for parameter `index` (an ExpanderParameter) into
// `text`; returns false, writing nothing, for an index without a text.
bool FormatValue(int index, int value, char* text, size_t size);

}  // namespace corvane
