// GlideValue: a setting that approaches its target exponentially, one step at a time.
#pragma once

namespace valdre {

// Each Step covers 1/N of the remaining distance, N being the step count; once the distance
// is under 0.001 the value lands on the target exactly. Values are raw parameter units.
// A plain value class: nothing deletes it through a base pointer, so it has no table.
class GlideValue {
public:
    // The next Step aims here.
    void SetTarget(float value) { target_ = value; }

    // N, from the inertia. A count below 1 (less than 100 samples of inertia) counts as 1:
    // the next Step jumps to the target instead of dividing by zero or running away.
    void SetStepCount(int count) { stepCount_ = static_cast<float>(count < 1 ? 1 : count); }

    // Moves one step and returns the new current value.
    float Step() {
        const float d = target_ - current_;
        if (d > 0.0f) {
            current_ = d >= SnapDistance ? current_ + d / stepCount_ : target_;
        } else {
            const float e = current_ - target_;
            current_ = e >= SnapDistance ? current_ - e / stepCount_ : target_;
        }
        return current_;
    }

    float current() const { return current_; }

private:
    static constexpr float SnapDistance = 0.001f;

    float current_ = 0.0f;  // starts at 0: a new machine fades in
    float target_ = 0.0f;   // first set by Tick
    float stepCount_ = 50.0f;
};

}  // namespace valdre
