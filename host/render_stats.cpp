/*
 * Accumulates nanoseconds per part from Lap calls and turns them into rows and a printed table.
 * names_ and nanoseconds_ share one index: the three host parts come first and machine names after
 * them, so a machine's index is FirstMachine plus its position in machineNames.
 */
#include "render_stats.h"

#include <time.h>

#include <cstdio>
#include <utility>

namespace tickrack::host {

RenderStats::RenderStats(bool enabled, std::vector<std::string> machineNames) : enabled_(enabled) {
    names_ = {"reading", "writing", "host"};
    for (std::string& name : machineNames) names_.push_back(std::move(name));
    nanoseconds_.assign(names_.size(), 0);
}

int64_t RenderStats::NowNanoseconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

void RenderStats::Start() {
    if (enabled_) last_ = NowNanoseconds();
}

double RenderStats::TotalSeconds() const {
    int64_t total = 0;
    for (const int64_t n : nanoseconds_) total += n;
    return static_cast<double>(total) * 1e-9;
}

std::vector<RenderStats::Row> RenderStats::Rows(double audioSeconds) const {
    const double total = TotalSeconds();
    std::vector<Row> rows;
    // Machines first, in graph order, then what the host does around them.
    const auto add = [&](size_t i) {
        const double seconds = static_cast<double>(nanoseconds_[i]) * 1e-9;
        // Example: a part that took 0.5 s of a 2 s render that made 3 s of audio gives share 0.25
        // and factor 6; a part with no time gets factor 0 instead of a division by zero.
        rows.push_back(Row{names_[i], seconds, total > 0 ? seconds / total : 0.0,
                           seconds > 0 ? audioSeconds / seconds : 0.0});
    };
    for (size_t i = FirstMachine; i < names_.size(); ++i) add(i);
    for (size_t i : {size_t{Reading}, size_t{Writing}, size_t{Host}}) add(i);
    return rows;
}

std::string RenderStats::Report(double audioSeconds) const {
    const double total = TotalSeconds();
    char line[256];
    std::snprintf(line, sizeof line, "stats: %.3f s of audio in %.6f s (%.1fx real time)\n", audioSeconds, total,
                  total > 0 ? audioSeconds / total : 0.0);
    std::string text = line;
    std::snprintf(line, sizeof line, "  %-40s %12s %8s %14s\n", "PART", "TIME (s)", "SHARE", "REAL TIME x");
    text += line;
    for (const Row& row : Rows(audioSeconds)) {
        std::snprintf(line, sizeof line, "  %-40s %12.6f %7.2f%% %14.1f\n", row.name.c_str(), row.seconds,
                      100.0 * row.share, row.realTimeFactor);
        text += line;
    }
    return text;
}

}  // namespace tickrack::host
