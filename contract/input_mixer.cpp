/*
 * Keeps a machine's named inputs with their stereo flags, sums each block's reported inputs into
 * one buffer, and hands that buffer to the owning layer machine. Each input-list change resets the
 * block cursor, recomputes whether the mix is mono or stereo, and tells the host and the machine.
 * Per block, MixInput moves current_ through the list in the host's order, and Process or
 * ProcessMonoToStereo copies the mix out and then resets the cursor. Init and Save put one byte of
 * the mixer's own before the machine's state.
 */
#include "input_mixer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/dsplib/dsplib.h"

namespace tickrack {

// Slot 0 runs the destructor and frees the memory only when DeleteMemoryFlag is set; the layer's
// destructor passes that flag, so its mixer is both destroyed and freed.
void* InputMixer::DeletingDestructor(unsigned flags) {
    this->~InputMixer();
    if (flags & DeleteMemoryFlag) ::operator delete(static_cast<void*>(this));
    return this;
}

InputMixer::Entry* InputMixer::Find(const char* name) {
    if (name == nullptr) return nullptr;
    // Lengths are compared before bytes, so only exact names match; with repeated names the
    // earliest entry wins.
    const size_t length = std::strlen(name);
    for (Entry& e : inputs_)
        if (e.name.size() == length && std::memcmp(e.name.data(), name, length) == 0) return &e;
    return nullptr;
}

void InputMixer::ResetBlock() {
    current_ = 0;
    mixedCount_ = 0;
}

void InputMixer::Recompute() {
    // A machine's own stereo request keeps the mix stereo whatever the inputs are; otherwise one
    // stereo input is enough to make the whole mix stereo.
    if (requestedMode_ == StereoChannels) {
        mixMode_ = StereoChannels;
        return;
    }
    const bool anyStereo =
        std::any_of(inputs_.begin(), inputs_.end(), [](const Entry& e) { return e.stereo != 0; });
    mixMode_ = anyStereo ? StereoChannels : MonoChannels;
}

void InputMixer::Notify() {
    if (owner == nullptr) return;
    // The host hears the mode only when it lent callbacks; the machine hears it after every change
    // to the list, even when the mode stayed the same.
    if (owner->hostCallbacks != nullptr) owner->hostCallbacks->SetChannelMode(handle_, mixMode_);
    owner->ChannelModeChanged(mixMode_ == StereoChannels);
}

void InputMixer::InputAdded(const char* name, bool stereo) {
    if (name == nullptr) return;
    try {
        inputs_.push_back({name, static_cast<uint8_t>(stereo ? 1 : 0)});
    } catch (const std::bad_alloc&) {
        return;  // nothing may be thrown across the library boundary
    }
    ResetBlock();
    Recompute();
    Notify();
}

void InputMixer::InputRemoved(const char* name) {
    Entry* e = Find(name);
    if (e == nullptr) return;
    // e points into the vector's storage, so its offset from data() is the index to erase.
    inputs_.erase(inputs_.begin() + (e - inputs_.data()));
    ResetBlock();
    Recompute();
    Notify();
}

void InputMixer::InputRenamed(const char* oldName, const char* newName) {
    Entry* e = Find(oldName);
    if (e == nullptr) return;
    try {
        e->name = newName != nullptr ? newName : "";
    } catch (const std::bad_alloc&) {
    }
}

void InputMixer::InputStereoChanged(const char* name, bool stereo) {
    Entry* e = Find(name);
    if (e == nullptr) return;
    e->stereo = stereo ? 1 : 0;
    ResetBlock();
    Recompute();
    Notify();
}

void InputMixer::MixInput(const float* samples, int count, float amplitude) {
    if (samples == nullptr) {
        ++current_;
        return;
    }
    // Clamping to 0..256 frames keeps a stereo write of 2*n floats inside the 512-float buffer;
    // for example, a count of 300 mixes only 256 frames.
    const auto n = static_cast<uint32_t>(std::clamp(count, 0, MaxFrames));
    const bool inputStereo = current_ < inputs_.size() && inputs_[current_].stereo != 0;
    // The first mixed input overwrites the buffer and later ones add to it, so nothing from the
    // previous block survives.
    const bool first = mixedCount_ == 0;
    float* b = buffer_;
    const float* s = samples;
    const float a = amplitude;

    if (mixMode_ != StereoChannels) {
        if (!inputStereo) {
            if (first)
                DSP_Copy(b, s, n, a);
            else
                DSP_Add(b, s, n, a);
        } else {
            // A stereo input folds into a mono mix as the sum of its channels.
            for (uint32_t i = 0; i < n; ++i) {
                // For example, left 0.5 and right 0.25 at amplitude 2 give 1.5.
                const float v = (s[2 * i] + s[2 * i + 1]) * a;
                b[i] = first ? v : b[i] + v;
            }
        }
    } else {
        if (inputStereo) {
            if (first)
                DSP_Copy(b, s, 2 * n, a);
            else
                DSP_Add(b, s, 2 * n, a);
        } else if (first) {
            // A mono input into a stereo mix puts the same scaled sample on both channels.
            for (uint32_t i = 0; i < n; ++i) b[2 * i] = b[2 * i + 1] = s[i] * a;
        } else {
            DSP_AddM2S(b, s, n, a);
        }
    }
    ++mixedCount_;
    ++current_;
}

bool InputMixer::Process(float* samples, int count, int mode) {
    // When no input was mixed in this block, the host's samples reach the machine unchanged.
    if ((mode & WorkInput) && mixedCount_ > 0)
        DSP_Copy(samples, buffer_, static_cast<uint32_t>(std::clamp(count, 0, MaxFrames)));
    const bool result = owner != nullptr && owner->LayerProcessMono(samples, count, mode);
    // The reset comes after the machine has run, so the next block's first MixInput belongs to
    // input 0.
    ResetBlock();
    return result;
}

// monoIn is not read; the stereo mix, or the host's stereoOut, is the block.
bool InputMixer::ProcessMonoToStereo(float*, float* stereoOut, int count, int mode) {
    if ((mode & WorkInput) && mixedCount_ > 0)
        DSP_Copy(stereoOut, buffer_, 2 * static_cast<uint32_t>(std::clamp(count, 0, MaxFrames)));
    const bool result = owner != nullptr && owner->LayerProcessStereo(stereoOut, count, mode);
    ResetBlock();
    return result;
}

void InputMixer::Init(DataInput* savedState) {
    if (owner != nullptr && owner->hostCallbacks != nullptr)
        handle_ = owner->hostCallbacks->GetMachineHandle();
    // Saved state does not restore the mode; the machine's LayerInit, which runs last, may Request
    // stereo.
    mixMode_ = requestedMode_ = MonoChannels;
    ResetBlock();
    if (savedState != nullptr) {
        uint8_t version = 0;  // the mixer's own byte; its value is not checked
        savedState->Read(&version, 1);
    }
    if (owner != nullptr) owner->LayerInit(savedState);
}

void InputMixer::Save(DataOutput* out) {
    const uint8_t version = 1;
    out->Write(&version, 1);
    if (owner != nullptr) owner->LayerSave(out);
}

void InputMixer::Request(bool stereo) {
    // Unlike a change to the input list, this makes no SetChannelMode call.
    requestedMode_ = mixMode_ = stereo ? StereoChannels : MonoChannels;
    if (owner != nullptr) owner->ChannelModeChanged(stereo);
}

}  // namespace tickrack
