// The analysis report: levels, DC offsets and suggested volume settings.
#pragma once

#include <cstddef>
#include <cstdint>

#include "analysis_stats.h"

namespace quinbey {

// Room for the longest report (every number at its widest is a little over 850 characters).
constexpr size_t ReportCapacity = 2048;

// Writes the report for `stats` into the library's one report buffer and returns it; the
// text stays valid until the next report of any machine of this library. Without an output
// section in mode 0 (Analyse). Writes are bounded: a longer text would be cut, never overrun.
const char* BuildReport(const AnalysisStats& stats, int mode, int32_t samplesPerSecond);

}  // namespace quinbey
