// Host objects lent to machines: the callback object, and the saved-state reader/writer.
//
// Machines call these by table position. The slots nobody calls are placeholders that
// exist so that the called ones sit at their positions; the class has no destructor slot.
#pragma once

#include <cstdint>

#include "abi.h"

namespace tickrack {

class MixingHelper;
class InputExtension;

enum ParameterGroup : int {
    GlobalGroup = 1,
    TrackGroup = 2,
};

enum ChannelMode : int {
    MonoChannels = 1,
    StereoChannels = 2,
};

class HostCallbacks {
public:
    virtual void Unused0();
    virtual void Unused1();
    // slot 2 [machine's own calls] shows `text` to the user (about box, report).
    virtual void ShowText(const char* text);
    // slots 3, 4 [any thread] bracket a change of machine state made outside the host's
    // calls; no processing of that machine runs in between.
    virtual void BeginExclusive();
    virtual void EndExclusive();
    virtual void Unused5();
    virtual void Unused6();
    virtual void Unused7();
    virtual void Unused8();
    virtual void Unused9();
    virtual void Unused10();
    virtual void Unused11();
    virtual void Unused12();
    // slot 13 [during Init] always asked with 0; the result is not used.
    virtual int QueryValue(int which);
    virtual void Unused14();
    virtual void Unused15();
    // slot 16 [during Init] a new mixing object owned by the caller (deleted through its
    // slot 0). Always asked with (-1, -1).
    virtual MixingHelper* GetMixingHelper(int a, int b);
    virtual void Unused17();
    virtual void Unused18();
    virtual void Unused19();
    virtual void Unused20();
    virtual void Unused21();
    virtual void Unused22();
    virtual void Unused23();
    virtual void Unused24();
    virtual void Unused25();
    virtual void Unused26();
    virtual void Unused27();
    virtual void Unused28();
    // slot 29 [during Init] from now on the host reports the machine's inputs to `ext`.
    virtual void RegisterExtension(InputExtension* ext);
    virtual void Unused30();
    virtual void Unused31();
    virtual void Unused32();
    virtual void Unused33();
    // slot 34 identifies the calling machine in slots 35 and 39.
    virtual void* GetMachineHandle();
    // slot 35 the host takes `value` as the parameter's current value and hands it back
    // through the value blocks at a later Tick. group: GlobalGroup or TrackGroup.
    virtual void SetParameterValue(void* handle, int group, int track, int parameter, int value);
    virtual void Unused36();
    virtual void Unused37();
    virtual void Unused38();
    // slot 39 MonoChannels: the host feeds Process; StereoChannels: ProcessMonoToStereo.
    virtual void SetChannelMode(void* handle, int mode);

protected:
    HostCallbacks() = default;
    ~HostCallbacks() = default;
};

constexpr int HostCallbacksSlotCount = 40;

// Saved state, read back by Init in the order Save wrote it.
class DataInput {
public:
    // slot 0 copies the next `count` bytes of the saved state to `dst`.
    virtual void Read(void* dst, int count) = 0;

protected:
    ~DataInput() = default;
};

class DataOutput {
public:
    // slot 0 appends `count` bytes to the saved state.
    virtual void Write(const void* src, int count) = 0;

protected:
    ~DataOutput() = default;
};

}  // namespace tickrack
