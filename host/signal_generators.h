// Test signals the host makes itself, so that songs and the demo need no input files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace tickrack::host {

// What a song asks for. Times in ticks are turned into frames with the song's tick length.
struct SignalSpec {
    std::string kind;          // "sine", "sweep", "noise", "impulse", "silence", "click"
    double amplitude = 0.5;    // linear, 1.0 = full scale (32768)
    double frequency = 440.0;  // sine
    double from = 20.0;        // sweep start, Hz
    double to = 20000.0;       // sweep end, Hz
    double seconds = 0.0;      // sweep duration; 0: the whole song
    int64_t atTick = 0;        // impulse: first impulse
    int64_t everyTicks = 0;    // impulse: repeat period (0: once); click: beat period (0: a beat)
    int accentEvery = 4;       // click: every n-th click is accented (full amplitude)
    uint32_t seed = 1;         // noise
    int channels = 1;          // 2: the same signal on both channels
};

// The kinds a song may name, for its error messages.
const char* SignalKinds();
bool IsSignalKind(const std::string& kind);

class SignalGenerator {
public:
    virtual ~SignalGenerator() = default;
    // Writes the next `frames` frames (interleaved when stereo) at host scale.
    virtual void Generate(float* interleaved, int frames) = 0;
};

// A generator for `settings`; `songFrames` is the length of the whole song.
std::unique_ptr<SignalGenerator> MakeSignalGenerator(const SignalSpec& settings, int rate, int samplesPerTick,
                                                     int ticksPerBeat, int64_t songFrames);

}  // namespace tickrack::host
