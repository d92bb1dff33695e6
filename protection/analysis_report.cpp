/*
 * Builds the "Show analysis" text from the gathered level statistics. TextBuffer appends formatted
 * pieces to one static buffer and drops whatever no longer fits. The helpers each add one part: a
 * level line, a DC offset line, or a volume suggestion. BuildReport puts the parts in order: the
 * sample count with its duration, the input levels, the output levels, then the suggestions. Each
 * call starts the buffer afresh, so it overwrites the previous report.
 */
#include "analysis_report.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>

namespace quinbey {

namespace {

char reportBuffer[ReportCapacity];

// Appends formatted text to a fixed buffer; never writes past its end.
class TextBuffer {
public:
    TextBuffer(char* data, size_t capacity) : data_(data), capacity_(capacity) { data_[0] = '\0'; }

    __attribute__((format(printf, 2, 3))) void Append(const char* format, ...) {
        // Once only the terminator's place is left, further text is dropped; this also keeps the
        // size given to vsnprintf at one or more.
        if (length_ + 1 >= capacity_) return;
        va_list args;
        va_start(args, format);
        const int written = std::vsnprintf(data_ + length_, capacity_ - length_, format, args);
        va_end(args);
        if (written < 0) return;
        // vsnprintf returns the length the whole text needed, not what fit, so the length is
        // clamped to the terminator's index: with capacity 2048, length 2040 and a 20-character
        // piece, 2060 becomes 2047.
        length_ += static_cast<size_t>(written);
        if (length_ > capacity_ - 1) length_ = capacity_ - 1;
    }

private:
    char* data_;
    size_t capacity_;
    size_t length_ = 0;
};

// Truncation toward zero that saturates instead of overflowing (infinite samples make the
// suggestion's factor 0 and its logarithm infinite).
int TruncateToInt(double v) {
    // A NaN has no integer value and reads as 0.
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// Past 16-bit full scale on either side: above 32767 or below -32768.
bool Clips(float max, float min) { return max > 32767.0f || min < -32768.0f; }

void AppendLevelLine(TextBuffer& text, const char* label, float v) {
    double db = 0.0;
    // Decibels against full scale on the sample's own side: -16384 gives 20·log10(16384/32768) ≈
    // -6.0dB. A zero sample shows 0dB rather than minus infinity.
    if (v != 0.0f) db = 20.0 * std::log10(std::fabs(v) / (v > 0.0f ? 32767.0 : 32768.0));
    text.Append("   %s sample: %+.1f (%.1fdB)", label, static_cast<double>(v), db);
    if (v > 32767.0f || v < -32768.0f) text.Append(" *** Possible clipping ***");
    text.Append("\n");
}

void AppendDcLine(TextBuffer& text, double sum, uint32_t count) {
    double db = 0.0;
    // Formed in double: count x 32768 leaves 32 bits after 131072 samples.
    if (sum != 0.0) db = 20.0 * std::log10(std::fabs(sum / (static_cast<double>(count) * 32768.0)));
    // The mean sample value; count is nonzero here because BuildReport returns early on zero.
    text.Append("   DC Offset: %.1f (%.1fdB)\n\n", sum / count, db);
}

void AppendSuggestion(TextBuffer& text, const char* name, float max, float min) {
    text.Append("\"%s\":", name);
    // Without clipping on either side, no settings are suggested.
    if (!Clips(max, min)) {
        text.Append("\n     Clipping has not been detected.\n");
        return;
    }
    const double absMax = std::fabs(static_cast<double>(max));
    const double absMin = std::fabs(static_cast<double>(min));
    // The factor that brings the larger excursion to full scale.
    const double f = absMax > absMin ? 32767.0 / absMax : 32768.0 / absMin;
    text.Append("\n     Machine: under %d", TruncateToInt(f * 16384.0));  // 16384 = unity
    text.Append("\n        Master: over ");
    text.Append(" %d\n", TruncateToInt(-4096.0 * std::log10(f)));  // 4096 per factor of ten
}

}  // namespace

const char* BuildReport(const AnalysisStats& stats, int mode, int32_t samplesPerSecond) {
    TextBuffer text(reportBuffer, sizeof reportBuffer);
    // An empty run stops here, before any division by count.
    if (stats.count == 0) {
        text.Append("No sound analysed.\n");
        return reportBuffer;
    }
    // Mode 0 gathers no output statistics, so its report leaves out the output levels and the
    // output suggestion.
    const bool withOutput = mode != 0;

    text.Append("Sound analysis:\n\n");
    text.Append("Statistical data collected %lu samples ", static_cast<unsigned long>(stats.count));

    // The analysed time, truncated to the millisecond; no rate gives no time.
    const uint64_t count = stats.count;
    const uint64_t sps = samplesPerSecond > 0 ? static_cast<uint64_t>(samplesPerSecond) : 0;
    const uint64_t secs = sps != 0 ? count / sps : 0;
    // Example: 100000 samples at 44100 give 2 s and (11800·1000)/44100 = 267 ms, shown as
    // 0:00:02.267.
    const uint64_t millis = sps != 0 ? (count % sps) * 1000 / sps : 0;
    text.Append(" (%u:%02u:%02u.%03u)\n\n", static_cast<unsigned>(secs / 3600),
                static_cast<unsigned>(secs % 3600 / 60), static_cast<unsigned>(secs % 60),
                static_cast<unsigned>(millis));

    text.Append("Detected amplitude levels:\nIn:\n");
    AppendLevelLine(text, "Min", stats.inputMin);
    AppendLevelLine(text, "Max", stats.inputMax);
    AppendDcLine(text, stats.inputSum, stats.count);
    if (withOutput) {
        text.Append("Out:\n");
        AppendLevelLine(text, "Min", stats.outputMin);
        AppendLevelLine(text, "Max", stats.outputMax);
        AppendDcLine(text, stats.outputSum, stats.count);
    }
    text.Append("Suggested volume slider settings based on\n");
    AppendSuggestion(text, "Max In", stats.inputMax, stats.inputMin);
    if (withOutput) AppendSuggestion(text, "Max Out", stats.outputMax, stats.outputMin);
    return reportBuffer;
}

}  // namespace quinbey
