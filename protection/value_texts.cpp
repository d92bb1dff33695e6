/*
 * Builds display texts for parameter values. Amplitudes are shown as decibels, Max Delta as a
 * decoded amplitude with a percentage, and stage times and units as words. Every formatted text
 * goes into one shared 16-character buffer, so a returned pointer is good only until the next
 * formatting call.
 */
#include "value_texts.h"

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "protection_descriptor.h"
#include "value_laws.h"

namespace quinbey {

namespace {

char valueText[16];

const char* const ModeNames[] = {"Analyse (0)", "Ana + Prot (1)", "Ana + ASR (2)", "Ana + AUX(3)",
                                 "AUXASR (4)",  "ASR (5)",        "Prot (6)"};
const char* const UnitNames[] = {"ticks", "ticks/256", "samples", "ms", "secs"};

// Formats into the value buffer, cut to its 16 characters if need be.
__attribute__((format(printf, 1, 2))) const char* WriteText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(valueText, sizeof valueText, format, args);
    va_end(args);
    return valueText;
}

template <size_t N>
bool InTable(const char* const (&)[N], int value) { return value >= 0 && static_cast<size_t>(value) < N; }

// Level in dB relative to full scale (32768), "-inf dB" for raw 0.
const char* DecibelText(int value, float amplitude) {
    if (value == 0) return WriteText("-inf dB");
    // Example: a threshold of raw 16384 decodes to 16384, and 20 * log10(0.5) gives "-6.0dB".
    return WriteText("%.1fdB", 20.0 * std::log10(amplitude / 32768.0));
}

}  // namespace

const char* DescribeProtectionValue(int index, int value) {
    switch (index) {
        case ModeParameter:
            return InTable(ModeNames, value) ? ModeNames[value] : valueText;
        case ThresholdParameter:
            return DecibelText(value, DecodeThreshold(value));
        case MaxDeltaParameter: {
            const auto v = static_cast<long long>(DecodeThreshold(value));
            // The percentage is taken against 65534, not against the decoded top of 163832. Raw
            // 40960 decodes to 65536 and shows "65536=100%". Raw 65534 shows "163832=249%".
            return WriteText("%lld=%lld%%", v, v * 100 / 65534);
        }
        case LevelParameter:
            return DecibelText(value, DecodeLevel(value));
        case AttackParameter:
        case SustainParameter:
        case ReleaseParameter:
            return WriteText("%ld units", static_cast<long>(value));
        case AttackUnitParameter:
        case SustainUnitParameter:
        case ReleaseUnitParameter:
            if (InTable(UnitNames, value)) return WriteText("%s", UnitNames[value]);
            return WriteText("%ld units", static_cast<long>(value));
        default:
            return valueText;
    }
}

}  // namespace quinbey
