// A progress line on a terminal for renders longer than a few seconds of audio.
#pragma once

#include <chrono>
#include <cstdint>

namespace tickrack::host {

class ProgressLine {
public:
    // Shown only when `enabled`, standard error is a terminal and the render is at least
    // MinimumSeconds long.
    ProgressLine(bool enabled, int64_t totalFrames, int rate);
    ~ProgressLine();  // clears the line

    void Update(int64_t framesDone);

    static constexpr double MinimumSeconds = 5.0;

private:
    bool shown_ = false;
    bool drawn_ = false;
    int64_t total_;
    int rate_;
    std::chrono::steady_clock::time_point next_;
};

}  // namespace tickrack::host
