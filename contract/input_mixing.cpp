#include "input_mixing.h"

#include "float_mode.h"

namespace tickrack {

int InputExtension::Slot0(int32_t) { return 0; }
bool InputExtension::Slot1(int32_t) { return false; }
void InputExtension::Slot2(int32_t, int32_t) {}
void InputExtension::Slot7(int32_t, int32_t, int32_t) {}

void InputExtension::InputAdded(const char* name, bool stereo) {
    if (mixer != nullptr) mixer->InputAdded(name, stereo);
}

void InputExtension::InputRemoved(const char* name) {
    if (mixer != nullptr) mixer->InputRemoved(name);
}

void InputExtension::InputRenamed(const char* oldName, const char* newName) {
    if (mixer != nullptr) mixer->InputRenamed(oldName, newName);
}

void InputExtension::MixInput(const float* samples, int count, float amplitude) {
    const MachineFloatMode floatMode;  // FTZ and DAZ for this call; the caller's MXCSR on return
    if (mixer != nullptr) mixer->MixInput(samples, count, amplitude);
}

void InputExtension::InputStereoChanged(const char* name, bool stereo) {
    if (mixer != nullptr) mixer->InputStereoChanged(name, stereo);
}

InputMixingLayer::~InputMixingLayer() {
    // The extension stays registered with the host; the host forgets it with the machine.
    if (mixer != nullptr) mixer->DeletingDestructor(DeleteMemoryFlag);
}

void InputMixingLayer::AttachMixer(MixingHelper* helper, DataInput* savedState) {
    mixer = helper;
    if (helper == nullptr) {
        LayerInit(savedState);
        return;
    }
    helper->owner = this;
    InputExtension* extension = GetExtension();
    extension->mixer = helper;
    if (hostCallbacks != nullptr) hostCallbacks->RegisterExtension(extension);
    helper->Init(savedState);
}

bool InputMixingLayer::Process(float* samples, int count, int mode) {
    const MachineFloatMode floatMode;  // FTZ and DAZ for this call; the caller's MXCSR on return
    if (mixer != nullptr) return mixer->Process(samples, count, mode);
    return LayerProcessMono(samples, count, mode);
}

bool InputMixingLayer::ProcessMonoToStereo(float* monoIn, float* stereoOut, int count, int mode) {
    const MachineFloatMode floatMode;  // FTZ and DAZ for this call; the caller's MXCSR on return
    if (mixer != nullptr) return mixer->ProcessMonoToStereo(monoIn, stereoOut, count, mode);
    // No mixing object: the host's mono input, spread to both channels, is the block.
    if (mode & WorkInput)
        for (int i = count - 1; i >= 0; --i) stereoOut[2 * i] = stereoOut[2 * i + 1] = monoIn[i];
    return LayerProcessStereo(stereoOut, count, mode);
}

void InputMixingLayer::Save(DataOutput* out) {
    if (mixer != nullptr)
        mixer->Save(out);
    else
        LayerSave(out);
}

}  // namespace tickrack
