// Corvane Expander: a stereo downward expander. Whenever the followed level of the stereo
// mix lies below the threshold, both channels are scaled by
//   gain = (threshold + (envelope - threshold) * ratio) / envelope,
// a linear-amplitude law that reaches silence at envelope = threshold * (1 - 1 / ratio).
// At or above the threshold the signal passes unchanged. The machine mixes its own inputs
// (InputMixer) and always asks for a stereo mix.
#pragma once

#include "contract/input_mixer.h"
#include "contract/input_mixing.h"
#include "envelope_follower.h"
#include "expander_descriptor.h"

namespace corvane {

class ExpanderMachine final
    : public tickrack::LayerMachine<ExpanderMachine, tickrack::InputExtension41,
                                    tickrack::OwnMixerForm> {
public:
    ExpanderMachine();

    // [host, once per tick, after GlobalValues is written] maps the parameters that carry a
    // value; the follower's coefficients use the sample rate of that moment.
    void Tick() override;
    // [host, between ticks] the menu's only entry: the about box, whatever the index.
    void Command(int index) override;
    // [host, between ticks] the parameter's value as text, in one buffer per library.
    const char* DescribeValue(int index, int value) override;

    // [mixer] the mix mode changed; the machine is stereo whatever its inputs are.
    void ChannelModeChanged(bool stereo) override;
    // [mixer, inside Process] the machine never asks for mono, so there is no mono path.
    bool LayerProcessMono(float* samples, int count, int mode) override;
    // [mixer, inside ProcessMonoToStereo] expands the interleaved mix in place (mode 3 only).
    bool LayerProcessStereo(float* frames, int count, int mode) override;
    // [mixer, at the end of Init] asks for a stereo mix; the saved data holds nothing of ours.
    void LayerInit(tickrack::DataInput* savedState) override;
    // [mixer, inside Save] writes nothing: the mixer's own byte is the whole saved state.
    void LayerSave(tickrack::DataOutput* out) override;

private:
    // Maps parameter `index` from word `v` (0..65534) into its field.
    void Apply(int index, int v, int sampleRate);

    float threshold;  // linear amplitude in sample units (32768 = 0 dB)
    float ratio;      // 1 to 25
    float envelope = 0.0f;  // the follower's output for the last frame
    float gain = 0.0f;      // the last gain computed below the threshold
    EnvelopeFollower follower;
    ExpanderValues values{};
};

}  // namespace corvane
