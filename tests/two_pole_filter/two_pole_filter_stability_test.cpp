// Pellam's 2p Filter at every corner of its parameter ranges stays finite and within the
// bound that its own impulse response sets for full-scale input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "filter_reference.h"
#include "machine_library.h"
#include "test_host.h"

using namespace tickrack;
using namespace tickrack::test;
using pellam::test::ReferenceFilter;
using pellam::test::TickBytes;

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr int Rate = 44100;
constexpr double FullScale = 32768.0;

// Sum of |h[n]| over the impulse response of the reference at these settings: no input
// bounded by FullScale can drive the output past FullScale times this.
double ImpulseResponseL1(const TickBytes& corner) {
    ReferenceFilter f(Rate);
    f.Tick(corner);
    float block[256] = {1.0f};
    double sum = 0.0;
    for (long n = 0; n < 40'000'000; n += 256) {
        f.Process(block, 256, 3);
        for (float& y : block) {
            sum += std::fabs(y);
            y = 0.0f;
        }
        const double left = std::fabs(f.p1) + std::fabs(f.q1) + std::fabs(f.p2) + std::fabs(f.q2);
        if (left < 1e-14) return sum;
    }
    ADD_FAILURE() << "impulse response did not decay";
    return sum;
}

// Angle per sample of the first section's resonance, from its characteristic polynomial
// z^2 - (2 - g*HR - g^2) z + (1 - g*HR).
double ResonanceAngle(int cutOff, int hiResonance) {
    const double k = 0.06 + cutOff * 0.003916666666666666;
    const double g = k * k;
    const double hr = 1.0 - hiResonance * 0.0077734375;
    const double trace = 2.0 - g * hr - g * g;
    const double det = 1.0 - g * hr;
    const double angle = std::atan2(std::sqrt(std::max(0.0, 4.0 * det - trace * trace)), trace);
    return angle > 0.0 ? angle : Pi / 2;
}

// Two seconds each of full-scale noise, a sine and a square wave at the resonance, and a
// low sine.
std::vector<float> CornerSignal(double angle) {
    const int n = 2 * Rate;
    std::vector<float> s;
    s.reserve(4 * n);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> noise(-32768.0f, 32768.0f);
    for (int i = 0; i < n; ++i) s.push_back(noise(rng));
    for (int i = 0; i < n; ++i) s.push_back(static_cast<float>(FullScale * std::sin(angle * i)));
    for (int i = 0; i < n; ++i) s.push_back(std::sin(angle * i) >= 0.0 ? 32767.0f : -32768.0f);
    for (int i = 0; i < n; ++i) s.push_back(static_cast<float>(FullScale * std::sin(2 * Pi * 30.0 * i / Rate)));
    return s;
}

}  // namespace

TEST(TwoPoleFilterStability, EveryCornerStaysBounded) {
    MachineLibrary library("two_pole_filter");
    MasterInfo master{0, 0, Rate, Rate};
    TestHost host;
    for (int type : {0, 1})
        for (int cutOff : {0, 240})
            for (int hi : {0, 128})
                for (int lo : {0, 128}) {
                    const TickBytes corner = {type, cutOff, hi, lo, 0};
                    SCOPED_TRACE("type " + std::to_string(type) + " cutoff " + std::to_string(cutOff) +
                                 " hi " + std::to_string(hi) + " lo " + std::to_string(lo));
                    const double bound = 1.01 * FullScale * ImpulseResponseL1(corner);
                    const std::vector<float> signal = CornerSignal(ResonanceAngle(cutOff, hi));

                    RawMachine m(library, &master, &host);
                    m.Init(nullptr);
                    for (int i = 0; i < 5; ++i) m.SetValue(i, corner[i]);
                    m.Tick();
                    std::vector<float> block(256);
                    double peak = 0.0;
                    bool finite = true;
                    for (size_t at = 0; at < signal.size(); at += 256) {
                        const int count = static_cast<int>(std::min<size_t>(256, signal.size() - at));
                        std::copy_n(signal.begin() + at, count, block.begin());
                        m.Process(block.data(), count, 3);
                        for (int i = 0; i < count; ++i) {
                            finite = finite && std::isfinite(block[i]);
                            peak = std::max(peak, static_cast<double>(std::fabs(block[i])));
                        }
                    }
                    EXPECT_TRUE(finite);
                    EXPECT_LE(peak, bound);
                    RecordProperty("peak", std::to_string(peak));
                }
}
