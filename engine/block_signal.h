// What flows between the parts of a song in one block: a node's output, and the host's own
// mixing of several inputs into the mono or stereo block a machine or file takes.
#pragma once

#include <string>
#include <vector>

namespace tickrack::engine {

// Samples inside the host: full scale 1.0 of a file or plug-in port is 32768, both ways.
constexpr float HostFullScale = 32768.0f;

// One block of a node's output: `frames` mono samples or interleaved stereo frames.
// Null samples: the node left no signal in this block.
struct BlockSignal {
    const float* samples = nullptr;
    int channels = 1;
    bool present() const { return samples != nullptr; }
};

// Anything that makes a block for others: a source or a machine.
class SignalNode {
public:
    virtual ~SignalNode() = default;
    virtual const std::string& name() const = 0;
    // Whether the node's output is stereo: what inputs report to the machines they feed.
    virtual bool stereo() const = 0;
    // The output of the block rendered last.
    virtual BlockSignal output() const = 0;
};

struct Connection {
    SignalNode* from = nullptr;
    float amplitude = 1.0f;
    bool reportedStereo = false;  // what the receiving machine was last told
};

// dst = the sum of every present input times its amplitude, as `channels` channels: mono
// inputs go to both channels of a stereo block, and a stereo input into a mono block is the
// average of its two channels. Returns whether any input was present; dst is zeroed first.
bool MixInputs(float* dst, int channels, int frames, const std::vector<Connection>& inputs);

}  // namespace tickrack::engine
