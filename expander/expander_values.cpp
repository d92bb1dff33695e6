/*
 * Turns a parameter word into the expander's quantities and into display text. Each mapping
 * divides by kSteps, so word 0 and word 65534 land exactly on the ends of a range. The ratio grows
 * exponentially with the word, while decibels and times grow linearly.
 */
#include "expander_values.h"

#include <cmath>
#include <cstdio>

#include "expander_descriptor.h"

namespace corvane {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kFullScale = 32768.0;  // 0 dB on the host's sample scale
constexpr double kSteps = ExpanderMaxValue;
}  // namespace

// The range spans 80 dB; for example, v = 32767 gives -64 + 40 = -24 dB.
double ThresholdDecibels(int v) { return -64.0 + 80.0 * v / kSteps; }

// For example, -6 dB gives 32768 * 10^(-0.3), about 16423 sample units.
double ThresholdAmplitude(int v) { return kFullScale * std::pow(10.0, ThresholdDecibels(v) / 20.0); }

// For example, v = 16384 gives 25^0.25, about 2.24.
double ExpansionRatio(int v) { return std::pow(10.0, std::log10(25.0) * v / kSteps); }

double AttackSeconds(int v) { return 0.001 + 0.099 * v / kSteps; }

double ReleaseSeconds(int v) { return 0.01 + 2.99 * v / kSteps; }

float FollowerCoefficient(double seconds, int sampleRate) {
    // For example, 20 ms at 44100 Hz gives 2 pi / 882, about 0.00712.
    return static_cast<float>(2.0 * kPi / (seconds * sampleRate));
}

bool FormatValue(int index, int value, char* text, size_t size) {
    struct Row {
        double (*number)(int);
        double scale;  // seconds to milliseconds for the times
        const char* format;
    };
    // The Ratio text is the number, a colon, a space and 1 ("4.00000: 1").
    static const Row kRows[ExpanderParameterCount] = {
        {ThresholdDecibels, 1.0, "%.3f dB"},
        {ExpansionRatio, 1.0, "%.5f: 1"},
        {AttackSeconds, 1000.0, "%.3f ms"},
        {ReleaseSeconds, 1000.0, "%.2f ms"},
    };
    // Only the index is checked: any value formats, including noValue and values outside 0..65534.
    if (index < 0 || index >= ExpanderParameterCount) return false;
    const Row& row = kRows[index];
    // snprintf truncates to size, and the scale of 1000 shows the attack and release times in
    // milliseconds.
    std::snprintf(text, size, row.format, row.number(value) * row.scale);
    return true;
}

}  // namespace corvane
