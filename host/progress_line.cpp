/*
 * Draws a one-line, self-overwriting progress report on standard error while a render runs,
 * redrawn at most every 200 ms and erased when the object is destroyed.
 */
#include "progress_line.h"

#include <unistd.h>

#include <cstdio>

namespace tickrack::host {

namespace {
constexpr auto Interval = std::chrono::milliseconds(200);
}

ProgressLine::ProgressLine(bool enabled, int64_t totalFrames, int rate)
    : total_(totalFrames), rate_(rate), next_(std::chrono::steady_clock::now()) {
    // Example: at 44100 Hz a render needs at least 220500 frames, five seconds, to be shown.
    shown_ = enabled && isatty(STDERR_FILENO) && totalFrames >= static_cast<int64_t>(MinimumSeconds * rate);
}

ProgressLine::~ProgressLine() {
    if (drawn_) std::fprintf(stderr, "\r\033[K");
}

void ProgressLine::Update(int64_t framesDone) {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    // next_ starts at the construction time, so the first call draws at once.
    if (now < next_) return;
    next_ = now + Interval;
    const double done = static_cast<double>(framesDone) / rate_;
    const double total = static_cast<double>(total_) / rate_;
    std::fprintf(stderr, "\rrendering %.1f s of %.1f s (%d%%)\033[K", done, total,
                 static_cast<int>(100.0 * static_cast<double>(framesDone) / static_cast<double>(total_)));
    std::fflush(stderr);
    drawn_ = true;
}

}  // namespace tickrack::host
