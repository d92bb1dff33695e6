// The machine object: a header of six words and a table of nineteen operations.
//
// The host calls a machine only through its table, by position, in this order:
//   1. GetInfo (any number of times), CreateMachine. The constructor sets the table and
//      the value-block pointers and calls nothing of the host.
//   2. The host writes masterInfo and hostCallbacks into the header, then calls Init once
//      with the saved state or null.
//   3. Every tick: the host writes GlobalValues and TrackValues (new value or the
//      parameter's noValue), calls Tick, then Process or ProcessMonoToStereo for the tick's
//      samples in blocks of 1 to 256 frames.
//   4. Between ticks: DescribeValue, Command, AttributesChanged, SetTrackCount, Save.
//   5. Slot 0 with flag 1 destroys the machine and frees its memory.
//
// Samples are 32-bit floats with full scale at +-32768. A stereo block is `count` frames
// of two interleaved samples, left first.
#pragma once

#include <cstdint>

#include "abi.h"

namespace tickrack {

class HostCallbacks;
class DataInput;
class DataOutput;

// The host's timing record; machines read words 2 and 3 only.
struct MasterInfo {
    int32_t hostWord0;
    int32_t hostWord1;
    int32_t samplesPerSecond;
    int32_t samplesPerTick;
};

// Work mode flags, the last argument of the processing operations.
enum WorkMode : int {
    WorkNone = 0,
    WorkInput = 1,   // the buffer holds input
    WorkOutput = 2,  // output is wanted
    WorkInputOutput = WorkInput | WorkOutput,  // process in place
};

// Whether `mode` holds both flags: the buffer holds input and output is wanted, the one
// case in which an effect works on the buffer.
constexpr bool IsInputOutputMode(int mode) { return (mode & WorkInputOutput) == WorkInputOutput; }

// Mask that asks slot 0 to free the memory as well as destroy the object.
constexpr unsigned DeleteMemoryFlag = 1;

// No C++ virtual destructor here: GCC would spend two table slots on it. Slot 0 is an
// ordinary operation that MachineObject<> gives each concrete machine.
class Machine {
public:
    // slot 0 [host] destroys the object; with DeleteMemoryFlag also frees it. Returns `this`.
    virtual void* DeletingDestructor(unsigned flags) = 0;
    // slot 1 [host, once, after masterInfo and hostCallbacks are set] saved state or null.
    virtual void Init(DataInput* savedState);
    // slot 2 [host, once per tick, after the value blocks are written]
    virtual void Tick();
    // slot 3 [host, after Tick] mono block in place; returns true when it left signal.
    virtual bool Process(float* samples, int count, int mode);
    // slot 4 [host, after Tick, for machines that asked for stereo] `count` stereo frames out.
    virtual bool ProcessMonoToStereo(float* monoIn, float* stereoOut, int count, int mode);
    // slot 5 unused by the host's contract
    virtual void Reserved5();
    // slot 6 [host, between ticks] appends the machine's persistent state.
    virtual void Save(DataOutput* out);
    // slot 7 [host, between ticks, after writing AttributeValues]
    virtual void AttributesChanged();
    // slot 8 [host, between ticks] the user chose menu entry `index` (0-based).
    virtual void Command(int index);
    // slot 9 [host, between ticks] number of tracks in use, within the descriptor's range.
    virtual void SetTrackCount(int count);
    virtual void Reserved10(int32_t a);                                   // slot 10
    virtual bool Reserved11(int32_t a);                                   // slot 11
    virtual void Reserved12(int32_t a, int32_t b, int32_t c);             // slot 12
    virtual void Reserved13(int32_t a);                                   // slot 13
    // slot 14 [host, between ticks] display text of `value` for parameter `index`
    // (globals first, then track parameters); null: the host shows the number.
    virtual const char* DescribeValue(int index, int value);
    virtual int Reserved15();                                             // slot 15
    virtual bool Reserved16(int32_t a, int32_t b, int32_t c);             // slot 16
    virtual void Reserved17();                                            // slot 17
    virtual int Reserved18(int32_t a);                                    // slot 18

    // Header words 1 to 5. The first three point into the machine's own storage (set by
    // its constructor); the last two belong to the host (set before Init).
    uint8_t* globalValues = nullptr;
    uint8_t* trackValues = nullptr;
    int32_t* attributeValues = nullptr;
    const MasterInfo* masterInfo = nullptr;
    HostCallbacks* hostCallbacks = nullptr;

protected:
    Machine() = default;
    ~Machine() = default;
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;
};

constexpr int MachineSlotCount = 19;

// Gives a concrete machine its slot 0: destroy as the most-derived type, then free with
// the deallocation that matches CreateMachine's `new (std::nothrow)`.
template <class Derived, class Base = Machine>
class MachineObject : public Base {
public:
    void* DeletingDestructor(unsigned flags) override {
        Derived* self = static_cast<Derived*>(this);
        self->~Derived();
        if (flags & DeleteMemoryFlag) ::operator delete(static_cast<void*>(self));
        return self;
    }

protected:
    MachineObject() = default;
    ~MachineObject() = default;
};

}  // namespace tickrack
