#include "parametric_eq_mapping.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "parametric_eq_descriptor.h"

namespace corvane {
namespace {

constexpr double InverseGainScale = 0.00003051850947599719;   // 1 / 32767
constexpr double InverseRawRange = 0.000015259254737998596;   // 1 / 65534
constexpr int RawRange = 65534;

// The differences are taken in 64 bits: attribute values are whatever the host wrote.
double Difference(int32_t a, int32_t b) { return static_cast<double>(int64_t{a} - int64_t{b}); }

// lo at raw 0, hi at 65534; straight for n <= 0, else an exponential curve of steepness n.
double Curve(int raw, int32_t lo, int32_t hi, int32_t n) {
    if (n <= 0) return (Difference(hi, lo) * raw) * InverseRawRange + lo;
    return Difference(hi, lo) / (std::exp(static_cast<double>(n)) - 1.0) *
               (std::exp((static_cast<double>(raw) * n) * InverseRawRange) - 1.0) +
           lo;
}

enum class Quantity { Gain, Frequency, ShelfSlope, Bandwidth };

struct RowMapping {
    Quantity quantity;
    const char* format;  // the shelf rows show the rolloff, not the slope
};

constexpr RowMapping kRowMappings[ParaEqGlobalCount + ParaEqTrackParameterCount] = {
    {Quantity::Gain, "%.4f dB"},   {Quantity::Frequency, "%.2fHz"}, {Quantity::ShelfSlope, "%.3f"},
    {Quantity::Gain, "%.4f dB"},   {Quantity::Frequency, "%.2fHz"}, {Quantity::ShelfSlope, "%.3f"},
    {Quantity::Gain, "%.4f dB"},   {Quantity::Frequency, "%.2fHz"}, {Quantity::Bandwidth, "%.2fHz"},
};
constexpr int RowCount = sizeof kRowMappings / sizeof kRowMappings[0];

// Holds the longest text ("-120.0000 dB") with room for values the host should not send.
char describeBuffer[32];

}  // namespace

double MapGain(int raw, const int32_t* attributes) {
    const double range = attributes[GainRangeAttribute];
    return (raw * range) * InverseGainScale - range;
}

double MapFrequency(int raw, const int32_t* attributes) {
    return Curve(raw, attributes[MinFrequencyAttribute], attributes[MaxFrequencyAttribute],
                 attributes[FrequencyCurveAttribute]);
}

double MapBandwidth(int raw, const int32_t* attributes) {
    return Curve(raw, attributes[MinBandwidthAttribute], attributes[MaxBandwidthAttribute],
                 attributes[BandwidthCurveAttribute]);
}

double MapShelfRolloff(int raw, const int32_t* attributes) {
    const int32_t minSlope = attributes[MinRolloffSlopeAttribute];
    return (Difference(1, minSlope) * (RawRange - raw)) * InverseRawRange + minSlope;
}

double MapRow(int row, int raw, const int32_t* attributes) {
    switch (kRowMappings[row].quantity) {
    case Quantity::Gain: return MapGain(raw, attributes);
    case Quantity::Frequency: return MapFrequency(raw, attributes);
    case Quantity::ShelfSlope: return 1.0 / MapShelfRolloff(raw, attributes);
    case Quantity::Bandwidth: return MapBandwidth(raw, attributes);
    }
    return 0.0;
}

const char* DescribeRow(int row, int raw, const int32_t* attributes) {
    if (row < 0 || row >= RowCount) return nullptr;
    // The host sends 0..65534; any other int reads as the nearer end of that range (the
    // rolloff's 65534 - raw would overflow for the most negative ones).
    raw = std::clamp(raw, 0, RawRange);
    const RowMapping& mapping = kRowMappings[row];
    const double value = mapping.quantity == Quantity::ShelfSlope ? MapShelfRolloff(raw, attributes)
                                                                  : MapRow(row, raw, attributes);
    std::snprintf(describeBuffer, sizeof describeBuffer, mapping.format, value);
    return describeBuffer;
}

}  // namespace corvane
