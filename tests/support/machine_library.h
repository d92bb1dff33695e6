// A machine library loaded the way a host loads it: dlopen, GetInfo, CreateMachine, and
// every operation called through a raw position of the object's table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "contract/abi.h"
#include "contract/float_mode.h"
#include "contract/descriptor.h"
#include "contract/host.h"
#include "contract/machine.h"

namespace tickrack::test {

std::string MachinePath(const std::string& folder);

// A library file given by its path (a Windows DLL named after its display name, say).
struct LibraryFile {
    std::string path;
};

class MachineLibrary {
public:
    explicit MachineLibrary(const std::string& folder);  // e.g. "broadcast"
    explicit MachineLibrary(const LibraryFile& file);
    ~MachineLibrary();
    MachineLibrary(const MachineLibrary&) = delete;
    MachineLibrary& operator=(const MachineLibrary&) = delete;

    const MachineInfo& info() const { return *getInfo_(); }
    void* create() const { return createMachine_(); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    void* handle_ = nullptr;
    const MachineInfo* (*getInfo_)() = nullptr;
    void* (*createMachine_)() = nullptr;
};

// Slot calls so far after which the caller's MXCSR control bits (all but the six status
// flags) had changed: every machine hands its caller's floating-point mode back.
int& MxcsrControlChanges();

// Counts a change of the MXCSR control bits between its construction and its end.
class MxcsrWatch {
public:
#if TICKRACK_HAS_MXCSR
    MxcsrWatch() : before_(_mm_getcsr() & ControlBits) {}
    ~MxcsrWatch() {
        if ((_mm_getcsr() & ControlBits) != before_) ++MxcsrControlChanges();
    }

private:
    static constexpr unsigned ControlBits = ~0x3Fu;
    unsigned before_;
#endif
};

// Calls slot `slot` of the table at the start of `object`, as a member function, and counts
// the call in MxcsrControlChanges() if it changed the caller's floating-point mode.
template <class R, class... Args>
R CallSlot(void* object, int slot, Args... args) {
    using Fn = R(TR_THISCALL*)(void*, Args...);
    void** table = *static_cast<void***>(object);
    const MxcsrWatch watch;
    return reinterpret_cast<Fn>(table[slot])(object, args...);
}

// Word `index` of the object (0 = table, 1 globalValues, 2 trackValues, 3 attributeValues,
// 4 masterInfo, 5 hostCallbacks, 6 mixer, 7-8 embedded InputExtension in layer machines).
inline void*& ObjectWord(void* object, int index) { return static_cast<void**>(object)[index]; }

// One machine object driven through raw slots. Fills the header as a host does and
// destroys the machine through slot 0 with the delete flag.
class RawMachine {
public:
    RawMachine(const MachineLibrary& library, const MasterInfo* master, HostCallbacks* host);
    ~RawMachine();
    RawMachine(const RawMachine&) = delete;
    RawMachine& operator=(const RawMachine&) = delete;

    void* object() const { return object_; }
    const MachineInfo& info() const { return info_; }

    uint8_t* globalValues() const { return static_cast<uint8_t*>(ObjectWord(object_, 1)); }
    uint8_t* trackValues() const { return static_cast<uint8_t*>(ObjectWord(object_, 2)); }
    int32_t* attributeValues() const { return static_cast<int32_t*>(ObjectWord(object_, 3)); }

    // Writes every global and track field as its noValue ("nothing new this tick").
    void ClearValues();
    // Writes parameter `index` (globals first, then track parameters) of track `track`.
    void SetValue(int index, int32_t value, int track = 0);

    void Init(DataInput* in) { CallSlot<void>(object_, 1, in); }
    void Tick() { CallSlot<void>(object_, 2); }
    bool Process(float* s, int n, int mode) { return CallSlot<bool>(object_, 3, s, n, mode); }
    bool ProcessMonoToStereo(float* in, float* out, int n, int mode) {
        return CallSlot<bool>(object_, 4, in, out, n, mode);
    }
    void Save(DataOutput* out) { CallSlot<void>(object_, 6, out); }
    void AttributesChanged() { CallSlot<void>(object_, 7); }
    void Command(int index) { CallSlot<void>(object_, 8, index); }
    void SetTrackCount(int n) { CallSlot<void>(object_, 9, n); }
    const char* DescribeValue(int index, int value) {
        return CallSlot<const char*>(object_, 14, index, value);
    }

private:
    const MachineInfo& info_;
    void* object_ = nullptr;
};

// Saved state over a byte vector; reading past the end yields zeros.
class BufferDataInput final : public DataInput {
public:
    explicit BufferDataInput(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    void Read(void* dst, int count) override;
    size_t position() const { return position_; }

private:
    std::vector<uint8_t> bytes_;
    size_t position_ = 0;
};

class VectorDataOutput final : public DataOutput {
public:
    void Write(const void* src, int count) override;
    std::vector<uint8_t> bytes;
};

}  // namespace tickrack::test
