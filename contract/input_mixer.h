// InputMixer: the mixing object. It keeps the list of a machine's inputs, sums each block's
// inputs (with their amplitudes, mono or stereo) into a 512-float buffer, and hands the
// result to the machine's LayerProcessMono or LayerProcessStereo.
//
// Machines that mix for themselves create one in Init (OwnMixerForm); the host returns one
// from GetMixingHelper, so both sides share this code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "input_mixing.h"

namespace tickrack {

class InputMixer final : public MixingHelper {
public:
    static constexpr int BufferFloats = 512;  // 256 stereo frames or 512 mono samples
    static constexpr int MaxFrames = 256;

    InputMixer() = default;

    void* DeletingDestructor(unsigned flags) override;

    // Input-list changes [host's thread, between blocks]. A null name is ignored; an unknown
    // name changes nothing. Names match when their bytes are equal; the first match is taken.
    void InputAdded(const char* name, bool stereo) override;
    void InputRemoved(const char* name) override;
    // Renaming changes neither the mix mode nor the block state and makes no host call.
    void InputRenamed(const char* oldName, const char* newName) override;
    void InputStereoChanged(const char* name, bool stereo) override;

    // [host, per block, once per input in list order] mixes the current input and moves on
    // to the next. Null samples only move on. Inputs beyond the list are mixed as mono, and
    // counts are clamped to 256 frames, so nothing is written outside the buffer.
    void MixInput(const float* samples, int count, float amplitude) override;

    // [host, per block] the mix (when any input was mixed) goes into the buffer, the machine
    // works on it, and the block state is reset.
    bool Process(float* samples, int count, int mode) override;
    bool ProcessMonoToStereo(float* monoIn, float* stereoOut, int count, int mode) override;

    // [layer's Init] takes the machine handle, starts mono, skips the saved byte, LayerInit.
    void Init(DataInput* savedState) override;
    // [layer's Save] one byte of value 1, then LayerSave.
    void Save(DataOutput* out) override;

    // [machine's LayerInit] the machine asks for a stereo (true) or mono mix. The host learns
    // the mode at the next input-list change.
    void Request(bool stereo);

    int mixMode() const { return mixMode_; }

private:
    struct Entry {
        std::string name;
        uint8_t stereo;
    };

    Entry* Find(const char* name);
    void ResetBlock();
    void Recompute();
    void Notify();

    std::vector<Entry> inputs_;  // in the order they were added
    size_t current_ = 0;         // the input the next MixInput belongs to
    int mixedCount_ = 0;         // inputs mixed into the buffer in this block
    int mixMode_ = MonoChannels;
    int requestedMode_ = MonoChannels;
    void* handle_ = nullptr;     // the host's handle of the owning machine
    float buffer_[BufferFloats] = {};
};

// The form in which a machine owns its mixer (see LayerMachine in input_mixing.h).
struct OwnMixerForm {
    static MixingHelper* Create(HostCallbacks*) { return new (std::nothrow) InputMixer(); }
};

}  // namespace tickrack
