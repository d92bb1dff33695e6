#include "signal_generators.h"

#include <cmath>

#include "audio_file.h"
#include "engine/host_error.h"

namespace tickrack::host {

using namespace tickrack::engine;

namespace {

constexpr double TwoPi = 6.283185307179586;
constexpr double ClickSeconds = 0.005;   // length of one click
constexpr double ClickFrequency = 1000.0;

// The phase moved on by `step` and wrapped into 0..2 pi. The same value as fmod(phase + step,
// 2 pi), which is exact: fmod is called only on the frames where the phase wraps.
double Advanced(double phase, double step) {
    phase += step;
    return phase < TwoPi ? phase : std::fmod(phase, TwoPi);
}

// Shared frame loop: `next()` gives one mono sample, copied to every channel.
class Generator : public SignalGenerator {
public:
    Generator(const SignalSpec& settings) : channels_(settings.channels), peak_(settings.amplitude * HostFullScale) {}
    void Generate(float* interleaved, int frames) override {
        for (int i = 0; i < frames; ++i) {
            const float v = static_cast<float>(Next() * peak_);
            for (int c = 0; c < channels_; ++c) interleaved[i * channels_ + c] = v;
            ++frame_;
        }
    }

protected:
    virtual double Next() = 0;  // in -1..1, for frame_
    int64_t frame_ = 0;

private:
    int channels_;
    double peak_;
};

class Sine final : public Generator {
public:
    Sine(const SignalSpec& settings, int rate) : Generator(settings), step_(TwoPi * settings.frequency / rate) {}
    double Next() override {
        const double v = std::sin(phase_);
        phase_ = Advanced(phase_, step_);
        return v;
    }

private:
    double step_;
    double phase_ = 0.0;
};

// Exponential sweep: the frequency is multiplied by a constant ratio every frame, and holds at
// the end frequency after the sweep.
class Sweep final : public Generator {
public:
    Sweep(const SignalSpec& settings, int rate, int64_t length)
        : Generator(settings), rate_(rate), frequency_(settings.from), end_(settings.to), length_(length > 0 ? length : 1) {
        ratio_ = std::pow(settings.to / settings.from, 1.0 / static_cast<double>(length_));
    }
    double Next() override {
        const double v = std::sin(phase_);
        phase_ = Advanced(phase_, TwoPi * frequency_ / rate_);
        frequency_ = frame_ + 1 >= length_ ? end_ : frequency_ * ratio_;
        return v;
    }

private:
    double rate_, frequency_, end_, ratio_;
    int64_t length_;
    double phase_ = 0.0;
};

// White noise from a 32-bit xorshift generator: the same seed gives the same noise everywhere.
class Noise final : public Generator {
public:
    explicit Noise(const SignalSpec& settings) : Generator(settings), state_(settings.seed != 0 ? settings.seed : 1) {}
    double Next() override {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<double>(state_) / 2147483648.0 - 1.0;
    }

private:
    uint32_t state_;
};

class Impulse final : public Generator {
public:
    Impulse(const SignalSpec& settings, int64_t first, int64_t period) : Generator(settings), first_(first), period_(period) {}
    double Next() override {
        if (frame_ < first_) return 0.0;
        const int64_t since = frame_ - first_;
        return since == 0 || (period_ > 0 && since % period_ == 0) ? 1.0 : 0.0;
    }

private:
    int64_t first_, period_;
};

class Silence final : public Generator {
public:
    explicit Silence(const SignalSpec& settings) : Generator(settings) {}
    double Next() override { return 0.0; }
};

// A short decaying 1 kHz burst at every beat; every accentEvery-th one at full amplitude,
// the others at half.
class Click final : public Generator {
public:
    Click(const SignalSpec& settings, int rate, int64_t period)
        : Generator(settings), rate_(rate), period_(period > 0 ? period : 1), accentEvery_(settings.accentEvery > 0 ? settings.accentEvery : 1) {
        length_ = static_cast<int64_t>(ClickSeconds * rate);
        if (length_ < 1) length_ = 1;
    }
    double Next() override {
        const int64_t beat = frame_ / period_;
        const int64_t at = frame_ % period_;
        if (at >= length_) return 0.0;
        const double gain = beat % accentEvery_ == 0 ? 1.0 : 0.5;
        const double decay = 1.0 - static_cast<double>(at) / static_cast<double>(length_);
        return gain * decay * std::sin(TwoPi * ClickFrequency * static_cast<double>(at) / rate_);
    }

private:
    double rate_;
    int64_t period_, accentEvery_, length_;
};

}  // namespace

const char* SignalKinds() { return "sine, sweep, noise, impulse, silence or click"; }

bool IsSignalKind(const std::string& kind) {
    return kind == "sine" || kind == "sweep" || kind == "noise" || kind == "impulse" || kind == "silence" ||
           kind == "click";
}

std::unique_ptr<SignalGenerator> MakeSignalGenerator(const SignalSpec& settings, int rate, int samplesPerTick,
                                                     int ticksPerBeat, int64_t songFrames) {
    const int64_t tick = samplesPerTick;
    if (settings.kind == "sine") return std::make_unique<Sine>(settings, rate);
    if (settings.kind == "sweep") {
        const int64_t length = settings.seconds > 0 ? static_cast<int64_t>(settings.seconds * rate) : songFrames;
        return std::make_unique<Sweep>(settings, rate, length);
    }
    if (settings.kind == "noise") return std::make_unique<Noise>(settings);
    if (settings.kind == "impulse") return std::make_unique<Impulse>(settings, settings.atTick * tick, settings.everyTicks * tick);
    if (settings.kind == "silence") return std::make_unique<Silence>(settings);
    if (settings.kind == "click")
        return std::make_unique<Click>(settings, rate, (settings.everyTicks > 0 ? settings.everyTicks : ticksPerBeat) * tick);
    throw HostError("unknown signal " + Quoted(settings.kind) + " (" + SignalKinds() + ")");
}

}  // namespace tickrack::host
