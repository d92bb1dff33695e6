// The input-mixing layer: a Machine whose inputs the host reports one by one.
//
// How it runs, in order:
//   1. Init: the layer obtains a mixing object (the host's, through GetMixingHelper, or an
//      InputMixer of its own), writes itself into the object's owner word and the object into
//      its embedded InputExtension, registers the extension with the host, and hands Init to
//      the mixing object, which ends by calling the machine's LayerInit.
//   2. Per block: the host reports each connected input through the extension (MixInput, in
//      list order), then calls Process or ProcessMonoToStereo; the layer forwards those to the
//      mixing object, which copies the mix into the buffer and calls LayerProcessMono or
//      LayerProcessStereo.
//   3. Save goes through the mixing object, which ends by calling LayerSave.
//   4. Destruction deletes the mixing object through its slot 0.
//
// Object words (from 0): 0-5 the Machine header, 6 the mixing object, 7-8 the InputExtension.
#pragma once

#include <cstdint>

#include "host.h"
#include "machine.h"

namespace tickrack {

class InputMixingLayer;

// The mixing object's table. The host owns the class; the layer owns each object it obtained
// and deletes it through slot 0. InputMixer (input_mixer.h) is our implementation.
class MixingHelper {
public:
    // slot 0 destroys the object; with DeleteMemoryFlag also frees it. Returns `this`.
    virtual void* DeletingDestructor(unsigned flags) = 0;
    virtual void InputAdded(const char* name, bool stereo) = 0;                   // slot 1
    virtual void InputRemoved(const char* name) = 0;                              // slot 2
    virtual void InputRenamed(const char* oldName, const char* newName) = 0;      // slot 3
    virtual void InputStereoChanged(const char* name, bool stereo) = 0;           // slot 4
    // slot 5: the current input's block (count frames; null: this input has nothing).
    virtual void MixInput(const float* samples, int count, float amplitude) = 0;
    virtual bool Process(float* samples, int count, int mode) = 0;                // slot 6
    virtual bool ProcessMonoToStereo(float* monoIn, float* stereoOut, int count,  // slot 7
                                     int mode) = 0;
    virtual void Init(DataInput* savedState) = 0;                                 // slot 8
    virtual void Save(DataOutput* out) = 0;                                       // slot 9

    InputMixingLayer* owner = nullptr;  // word 1, written by the layer

protected:
    MixingHelper() = default;
    ~MixingHelper() = default;
};

// The interface through which the host reports a layer machine's inputs: a two-word object
// (table, mixing object) embedded in the machine. Slots 3-6 and 8 forward to the mixing
// object; the rest answer as a host expects and do nothing.
class InputExtension {
public:
    virtual int Slot0(int32_t a);                                   // returns 0
    virtual bool Slot1(int32_t a);                                  // returns false
    virtual void Slot2(int32_t a, int32_t b);
    virtual void InputAdded(const char* name, bool stereo);         // slot 3
    virtual void InputRemoved(const char* name);                    // slot 4
    virtual void InputRenamed(const char* oldName, const char* newName);  // slot 5
    virtual void MixInput(const float* samples, int count, float amplitude);  // slot 6
    virtual void Slot7(int32_t a, int32_t b, int32_t c);
    virtual void InputStereoChanged(const char* name, bool stereo); // slot 8

    MixingHelper* mixer = nullptr;  // word 1, written by the layer's Init

protected:
    InputExtension() = default;
    ~InputExtension() = default;
};

// The ninth slot that some machines' tables have (three values, returns false).
class InputExtensionWithSlot9 : public InputExtension {
public:
    virtual bool Slot9(int32_t, int32_t, int32_t) { return false; }

protected:
    InputExtensionWithSlot9() = default;
    ~InputExtensionWithSlot9() = default;
};

// Every table ends in 32 slots without arguments that do nothing.
template <class Head>
class InputExtensionTable final : public Head {
public:
    virtual void Empty0() {}  virtual void Empty1() {}  virtual void Empty2() {}  virtual void Empty3() {}
    virtual void Empty4() {}  virtual void Empty5() {}  virtual void Empty6() {}  virtual void Empty7() {}
    virtual void Empty8() {}  virtual void Empty9() {}  virtual void Empty10() {} virtual void Empty11() {}
    virtual void Empty12() {} virtual void Empty13() {} virtual void Empty14() {} virtual void Empty15() {}
    virtual void Empty16() {} virtual void Empty17() {} virtual void Empty18() {} virtual void Empty19() {}
    virtual void Empty20() {} virtual void Empty21() {} virtual void Empty22() {} virtual void Empty23() {}
    virtual void Empty24() {} virtual void Empty25() {} virtual void Empty26() {} virtual void Empty27() {}
    virtual void Empty28() {} virtual void Empty29() {} virtual void Empty30() {} virtual void Empty31() {}
};

using InputExtension42 = InputExtensionTable<InputExtensionWithSlot9>;  // 42 slots
using InputExtension41 = InputExtensionTable<InputExtension>;           // 41 slots, no slot 9
static_assert(sizeof(InputExtension42) == 2 * sizeof(void*), "the extension is two words");
static_assert(sizeof(InputExtension41) == 2 * sizeof(void*), "the extension is two words");

class InputMixingLayer : public Machine {
public:
    // slot 19 [the layer's Init] the embedded InputExtension.
    virtual InputExtension* GetExtension() = 0;
    // slot 20 [mixing object] after each input-list change that can change the mix mode,
    // and on the machine's own request; `stereo`: the mix is now stereo.
    virtual void ChannelModeChanged(bool stereo) = 0;
    // slots 21, 22 [mixing object, inside Process / ProcessMonoToStereo] the mixed block, in
    // place; return true when output was produced.
    virtual bool LayerProcessMono(float* samples, int count, int mode) = 0;
    virtual bool LayerProcessStereo(float* frames, int count, int mode) = 0;
    // slot 23 [mixing object, at the end of Init] saved state after the mixer's own byte.
    virtual void LayerInit(DataInput* savedState) = 0;
    // slot 24 [mixing object, inside Save] after the mixer's own byte.
    virtual void LayerSave(DataOutput* out) = 0;

    // [host, per block] hand the block to the mixing object.
    bool Process(float* samples, int count, int mode) override;
    bool ProcessMonoToStereo(float* monoIn, float* stereoOut, int count, int mode) override;
    // [host, between ticks]
    void Save(DataOutput* out) override;

    MixingHelper* mixer = nullptr;  // word 6; null until Init

protected:
    InputMixingLayer() = default;
    ~InputMixingLayer();

    // Init's common part once the mixing object is at hand. Without one (the host has no
    // mixing object, or memory ran out) the machine still gets LayerInit, and processing
    // hands the host's buffer straight to the machine.
    void AttachMixer(MixingHelper* helper, DataInput* savedState);
};

// Where the mixing object comes from: the host (this form) or the machine itself
// (OwnMixerForm in input_mixer.h).
struct ForwardingForm {
    static MixingHelper* Create(HostCallbacks* host) {
        return host != nullptr ? host->GetMixingHelper(-1, -1) : nullptr;
    }
};

// A concrete layer machine derives from this, naming its extension table (InputExtension42
// or InputExtension41) and its form:
//   class Eq7Machine final : public LayerMachine<Eq7Machine, InputExtension42, ForwardingForm>
template <class Derived, class Extension, class Form>
class LayerMachine : public MachineObject<Derived, InputMixingLayer> {
public:
    // [host, once] obtains the mixing object, registers the extension, then LayerInit runs.
    void Init(DataInput* savedState) override {
        this->AttachMixer(Form::Create(this->hostCallbacks), savedState);
    }
    InputExtension* GetExtension() override { return &extension_; }

protected:
    LayerMachine() = default;
    ~LayerMachine() = default;

private:
    Extension extension_;  // words 7-8
};

}  // namespace tickrack
