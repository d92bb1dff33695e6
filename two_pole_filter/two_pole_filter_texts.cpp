/*
 * Formats a parameter value into one static buffer, scaling raw cut-off and resonance values to
 * display units; each call overwrites the previous text.
 */
#include "two_pole_filter_texts.h"

#include <cstdio>

#include "two_pole_filter_descriptor.h"

namespace pellam {

namespace {
constexpr double CutOffDisplayScale = 4.166666666666667;  // 240 shows as 1000
constexpr double ResonanceDisplayScale = 0.78125;         // 128 shows as 100.0%
char textBuffer[16];
}  // namespace

const char* DescribeFilterValue(int index, int value) {
    char* const t = textBuffer;
    const size_t n = sizeof textBuffer;
    switch (index) {
        case TypeParameter:
            // Any nonzero value shows as Highpass.
            std::snprintf(t, n, "%s", value == 0 ? "Lowpass" : "Highpass");
            break;
        case CutOffParameter:
            // %.0f rounds, so raw 100 gives 416.67 and shows as 417.
            std::snprintf(t, n, "%.0f", value * CutOffDisplayScale);
            break;
        case HiResonanceParameter:
        case LoResonanceParameter:
            // Raw 64 gives 50.0, shown as "50.0%".
            std::snprintf(t, n, "%.1f%%", value * ResonanceDisplayScale);
            break;
        case InertiaParameter:
            if (value == 0)
                std::snprintf(t, n, "None");
            else if (value == 1)
                std::snprintf(t, n, "1 Tick");
            else
                std::snprintf(t, n, "%d Ticks", value);
            break;
        default:
            // The buffer keeps its earlier text here.
            return nullptr;
    }
    return t;
}

}  // namespace pellam
