// SplitFilter: the two-pole low-pass (two identical one-pole sections) that splits a band
// off the signal, or, with the high-pass flag, the input minus that low-pass.
#pragma once

namespace valdre {

// A plain value class (no table), so the block loop can keep a copy in registers.
class SplitFilter {
public:
    // Coefficient from a cutoff in raw units: a = value / 240, held within 0.05..0.9 so the
    // sections stay stable and audible; b = 1 - a.
    void SetCutoff(bool highPass, float value) {
        float a = value * CutoffScale;
        if (!(a >= MinCoefficient)) a = MinCoefficient;  // also a value that is not a number
        if (a > MaxCoefficient) a = MaxCoefficient;
        a_ = a;
        b_ = 1.0f - a;
        highPass_ = highPass;
    }

    // The start-up setting: a = 0.9, b = 0.1, low-pass, silent. The first glide update sets
    // the real coefficients and flags.
    void Reset() {
        a_ = 0.9f;
        b_ = 0.1f;
        highPass_ = false;
        Clear();
    }

    void Clear() {
        y1_ = 0.0f;
        y2_ = 0.0f;
    }

    float Process(float x) {
        y1_ = a_ * x + b_ * y1_;
        y2_ = a_ * y1_ + b_ * y2_;
        return highPass_ ? x - y2_ : y2_;
    }

private:
    static constexpr float CutoffScale = 0.004166667f;  // 1/240
    static constexpr float MinCoefficient = 0.05f;
    static constexpr float MaxCoefficient = 0.9f;

    float a_ = 0.9f;
    float b_ = 0.1f;
    float y1_ = 0.0f;
    float y2_ = 0.0f;
    bool highPass_ = false;
};

}  // namespace valdre
