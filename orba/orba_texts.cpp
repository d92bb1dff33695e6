#include "orba_texts.h"

#include <cstdio>

#include "orba_descriptor.h"

namespace valdre {
namespace {

// Each value is scaled by a 32-bit float factor to the unit the user reads.
struct TextRow {
    float factor;
    const char* format;
};

const TextRow kTextRows[OrbaParameterCount] = {
    {1.6666666f, "%2.1f %%"},     // Low Cutoff: 0..60 as 0..100 percent
    {0.5555556f, "%2.1f %%"},     // High Cutoff: 0..180 as 0..100 percent
    {0.8333333f, "%2.1f %%"},     // Low Gain: 120 is 100 percent
    {0.8333333f, "%2.1f %%"},     // Mid Gain
    {0.8333333f, "%2.1f %%"},     // High Gain
    {0.1f, "%2.1f ticks"},        // Inertia in tenths of a tick
};

char g_text[32];

}  // namespace

const char* DescribeOrbaValue(int index, int value) {
    if (index < 0 || index >= OrbaParameterCount) return g_text;
    const TextRow& row = kTextRows[index];
    std::snprintf(g_text, sizeof g_text, row.format, static_cast<double>(value * row.factor));
    return g_text;
}

const char AboutCaption[] = "About...";

const char AboutText[] =
    "Valdre ORBA\n"
    "\n"
    "EQZ to the masses!\n"
    "Greetings to everyone who still builds songs one tick at a time.\n"
    "ORBA is free. If it earns a place in your songs, a postcard or a small donation keeps "
    "the next one coming: Valdre, 7 Kestrel Lane, Mossgrove 4410, or valdre@example.org";

}  // namespace valdre
