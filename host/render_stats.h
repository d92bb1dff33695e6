// Where the time of a render goes (--stats): reading, each machine, writing and the host's
// own work between them. The render's time is cut into consecutive laps, each credited to
// one part, so the parts add up to the whole exactly. The clock is CLOCK_MONOTONIC, a vDSO
// call read once per part and block on the rendering thread, never inside a machine; it is
// read only when the statistics are asked for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tickrack::host {

class RenderStats {
public:
    // Rows 0 and 1 are reading and writing, 2 the host's own work; machines follow.
    enum Part : int { Reading = 0, Writing = 1, Host = 2, FirstMachine = 3 };

    RenderStats(bool enabled, std::vector<std::string> machineNames);
    bool enabled() const { return enabled_; }

    void Start();  // the render begins
    // Credits the time since the previous lap (or Start) to `part`.
    void Lap(int part) {
        if (!enabled_) return;
        const int64_t now = NowNanoseconds();
        nanoseconds_[static_cast<size_t>(part)] += now - last_;
        last_ = now;
    }

    struct Row {
        std::string name;
        double seconds;
        double share;          // of the whole, 0..1
        double realTimeFactor;  // seconds of audio per second of this part
    };
    // One row per part, in order; `audioSeconds` is how much audio the render made.
    std::vector<Row> Rows(double audioSeconds) const;
    double TotalSeconds() const;
    // The table --stats prints.
    std::string Report(double audioSeconds) const;

    static int64_t NowNanoseconds();

private:
    bool enabled_;
    std::vector<std::string> names_;
    std::vector<int64_t> nanoseconds_;
    int64_t last_ = 0;
};

}  // namespace tickrack::host
