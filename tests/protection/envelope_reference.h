// Per-sample reference of the gain envelope and of the clip protector, written from the
// machine's rules on their own: a trigger aims the gain at level / peak (a peak below 1.0
// counted as 1.0) over the attack samples left, sustain holds, release returns to 1.0, each stage's end hands over to the
// next within the same sample. Counters are unsigned 32-bit and wrap.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace quinbey::test {

struct ReferenceTrack {
    // Settings, as a new track has them until values arrive.
    float threshold = 131072.0f;
    float maxDelta = 163840.0f;
    float level = 0.0f;
    uint32_t attack = 0, sustain = 0, release = 0;  // lengths in samples

    enum Phase { Resting, Rising, Holding, Falling } phase = Resting;
    uint32_t count = 0;   // samples into the phase
    uint32_t length = 0;  // length of the phase
    double slope = 0.0;
    double g = 1.0;
    float previous = 0.0f;
    float loudest = 0.0f;

    // level / peak; a peak below 1.0, the smallest nonzero Threshold, counts as 1.0.
    double Target(float peak) const { return double(level) / (peak < 1.0f ? 1.0 : double(peak)); }

    float Envelope(float detector, float sample) {
        const float magnitude = std::fabs(detector);
        const bool overThreshold = magnitude > threshold;
        const bool jump = std::fabs(detector - previous) > maxDelta;
        if (loudest < magnitude && (overThreshold || jump)) {
            if (phase != Rising) count = 0;
            phase = Rising;
            loudest = magnitude;
            length = attack;
            const uint32_t left = attack - count;
            if (attack != 0 && left != 0) slope = (Target(magnitude) - g) / double(left);
        }
        previous = detector;
        while (phase != Resting) {
            ++count;
            if (count <= length) {
                g += slope;
                break;
            }
            count = 0;
            if (phase == Rising) {
                slope = 0.0;
                g = Target(loudest);
                length = sustain;
                phase = Holding;
            } else if (phase == Holding) {
                loudest = 0.0f;
                length = release;
                phase = Falling;
                if (release != 0) slope = (1.0 - g) / double(release);
            } else {
                slope = 0.0;
                g = 1.0;
                phase = Resting;
            }
        }
        return float(g * double(sample));
    }

    float Protect(float x) {
        if (std::fabs(x) > threshold || std::fabs(x - previous) > maxDelta) {
            count = 0;
            length = attack;
            phase = Rising;
        }
        if (phase == Resting) return x;
        const uint32_t before = count++;
        if (before >= length) {
            phase = Resting;
            return x;
        }
        return 0.0f;
    }
};

// Tracks chained on the sample; the first listens to `aux` when it is given.
inline std::vector<float> ReferenceChain(std::vector<ReferenceTrack>& tracks, const std::vector<float>& in,
                                         const std::vector<float>* aux = nullptr) {
    std::vector<float> out = in;
    for (size_t i = 0; i < in.size(); ++i) {
        float y = in[i];
        for (size_t k = 0; k < tracks.size(); ++k)
            y = tracks[k].Envelope(k == 0 && aux != nullptr ? (*aux)[i] : y, y);
        out[i] = y;
    }
    return out;
}

}  // namespace quinbey::test
