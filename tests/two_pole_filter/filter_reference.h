// An independent model of Pellam's 2p Filter for the tests, written step by step from the
// filter's description: parameter mapping, the per-tick update (Inertia first), the glide
// counted in processed samples of every work mode, and the two section recurrences.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace pellam::test {

constexpr int NoValue = 255;
using TickBytes = std::array<int, 5>;  // Type, CutOff, Hi Resonance, Lo Resonance, Inertia

inline TickBytes NothingNew() { return {NoValue, NoValue, NoValue, NoValue, NoValue}; }

class ReferenceFilter {
public:
    explicit ReferenceFilter(int samplesPerTick) : samplesPerTick_(samplesPerTick) {
        // Init: defaults into the current and mapped values; the coefficients stay at 1.0.
        const int defaults[5] = {0, 240, 64, 8, 1};
        for (int i = 0; i < 5; ++i) {
            current_[i] = defaults[i];
            mapped_[i] = Map(i, defaults[i]);
        }
    }

    double Map(int index, int v) const {
        if (index == 1) return 0.06 + v * 0.003916666666666666;
        if (index == 2 || index == 3) return 1.0 - v * 0.0077734375;
        if (index == 4) return static_cast<double>(v) * samplesPerTick_;
        return v;
    }

    void Tick(const TickBytes& bytes) {
        static const int maxValue[5] = {1, 240, 128, 128, 254};
        for (int i = 4; i >= 0; --i) {
            if (bytes[i] == NoValue) continue;
            const int v = std::min(bytes[i], maxValue[i]);  // out-of-range bytes: nearest end
            current_[i] = v;
            mapped_[i] = Map(i, v);
            const double x = mapped_[i];
            if (i == 1) {
                if (current_[4] == 0 || mapped_[4] < 1.0) {
                    K = x;
                    glideStep = 0.0;
                    glideRemaining = 0;
                } else {
                    glideRemaining = static_cast<int32_t>(mapped_[4]);
                    glideStep = (x - K) / mapped_[4];
                }
            } else if (i == 2) {
                HR = x;
            } else if (i == 3) {
                LR = x;
            } else if (i == 4 && x == 0.0) {
                glideStep = 0.0;
            }
        }
    }

    bool Process(float* samples, int count, int mode) {
        int k = 0;  // gliding samples at the start of this block
        if (glideStep != 0.0) {
            k = std::min(glideRemaining, count);
            glideRemaining -= k;
        }
        if (mode != 3) {
            K += k * glideStep;
            EndGlide();
            return mode == 1;
        }
        for (int n = 0; n < count; ++n) {
            const double x = samples[n];
            const double g = K * K;
            double y;
            if (current_[0] == 0) {
                p1 = p1 + g * q1;
                p2 = p2 + g * q2;
                y = p2;
                q1 = q1 + g * ((x - p1) - HR * q1);
                q2 = q2 + g * ((p1 - LR * p2) - q2);
            } else {
                p1 = p1 + g * q1;
                const double h1 = (x - p1) - HR * q1;
                q1 = q1 + g * h1;
                p2 = p2 + g * q2;
                y = (h1 - p2) - q2;
                q2 = q2 + g * y;
            }
            samples[n] = static_cast<float>(y);
            if (n < k) {
                K += glideStep;
                if (n == k - 1) EndGlide();
            }
        }
        return true;
    }

    double K = 1.0, HR = 1.0, LR = 1.0;
    double p1 = 0, q1 = 0, p2 = 0, q2 = 0;
    int32_t glideRemaining = 0;
    double glideStep = 0.0;

private:
    // The glide's last sample puts K on the target itself.
    void EndGlide() {
        if (glideStep != 0.0 && glideRemaining == 0) {
            K = mapped_[1];
            glideStep = 0.0;
        }
    }

    int samplesPerTick_;
    int current_[5];
    double mapped_[5];
};

}  // namespace pellam::test
