// A model of ORBA's arithmetic written from the machine's description, independent of its
// code: glides, the split filters, the once-per-100-samples update and the block work, all in
// 32-bit floats as described.
#pragma once

#include <cstdint>

namespace orba_test {

struct ReferenceOrba {
    struct Glide {
        float current = 0.0f, target = 0.0f, steps = 50.0f;
        float Step() {
            const float d = target - current;
            if (d > 0.0f) {
                if (d >= 0.001f) current = current + d / steps; else current = target;
            } else {
                const float e = current - target;
                if (e >= 0.001f) current = current - e / steps; else current = target;
            }
            return current;
        }
    };
    struct Filter {
        float a = 0.9f, b = 0.1f, y1 = 0.0f, y2 = 0.0f;
        bool highPass = false;
        void Set(bool hp, float value) {
            a = value * 0.004166667f;
            if (a < 0.05f) a = 0.05f;
            if (a > 0.9f) a = 0.9f;
            b = 1.0f - a;
            highPass = hp;
        }
        float Run(float x) {
            y1 = a * x + b * y1;
            y2 = a * y1 + b * y2;
            return highPass ? x - y2 : y2;
        }
        void Clear() { y1 = y2 = 0.0f; }
    };

    // Glides by parameter: low cutoff, high cutoff, low gain, mid gain, high gain.
    Glide glide[5];
    Filter highPass[2], lowPass[2];  // left, right
    int counter = 0;
    float inertia = 1.0f;  // the default Inertia of 10 tenths
    float lowGain = 0.0f, midGain = 0.0f, highGain = 0.0f;
    bool active = true;  // set by start-up

    // values: the five bytes (255 = none) and the Inertia word (0 = none).
    void Tick(int samplesPerTick, const int values[6]) {
        int n = static_cast<int>(static_cast<float>(samplesPerTick) * inertia) / 100;
        if (n == 0) n = 1;  // a zero step count jumps to the target
        for (Glide& g : glide) g.steps = static_cast<float>(n);
        for (int p = 0; p < 5; ++p)
            if (values[p] != 255) glide[p].target = static_cast<float>(values[p]);
        if (values[5] != 0) inertia = static_cast<float>(values[5] * 0.1);  // value * 0.1, stored as float
    }

    void ClearFilters() {
        for (int c = 0; c < 2; ++c) {
            highPass[c].Clear();
            lowPass[c].Clear();
        }
    }

    // frames of `channels` interleaved samples, in place.
    bool Block(float* s, int frames, int mode, int channels) {
        counter += frames;
        while (counter > 100) {
            const float lowCut = glide[0].Step();
            const float highCut = glide[1].Step() + 60.0f;
            for (int c = 0; c < 2; ++c) {
                lowPass[c].Set(false, lowCut);
                highPass[c].Set(true, highCut);
            }
            highGain = glide[4].Step() * 0.008333334f;
            lowGain = glide[2].Step() * 0.008333334f;
            midGain = glide[3].Step() * 0.008333334f;
            counter -= 100;
        }
        if (mode != 3) {
            if (active) {
                ClearFilters();
                active = false;
            }
            return false;
        }
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c) {
                float& x = s[i * channels + c];
                const float hp = highPass[c].Run(x);
                const float lp = lowPass[c].Run(x);
                x = (x - hp - lp) * midGain + lp * lowGain + hp * highGain;
            }
        active = true;
        return true;
    }
};

}  // namespace orba_test
