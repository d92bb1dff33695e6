/*
 * Loads a machine library by path, resolves its GetInfo and CreateMachine entry points, and drives
 * a created object through raw table slots. RawMachine writes the master info and host callback
 * pointers into object words 4 and 5 right after creation, before any slot call, and destroys the
 * object through slot 0. Parameter values are written straight into the machine's packed global
 * and track value blocks, at offsets computed from the parameter table. BufferDataInput and
 * VectorDataOutput serve as the host's saved-state streams.
 */
#include "machine_library.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstring>
#include <stdexcept>

#include "contract/value_block.h"

namespace tickrack::test {

namespace {

#if defined(_WIN32)
// The DLL's own folder is searched for the outside libraries it imports, as a host does.
void* OpenLibrary(const std::string& path) {
    void* handle = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (handle == nullptr)
        throw std::runtime_error("LoadLibrary " + path + ": error " + std::to_string(GetLastError()));
    return handle;
}
void* Symbol(void* handle, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
void CloseLibrary(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
#else
void* OpenLibrary(const std::string& path) {
    // RTLD_NOW resolves every symbol at load, so an unresolved import fails here with dlerror's
    // text rather than at a later call; RTLD_LOCAL keeps the library's symbols out of the global
    // namespace.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) throw std::runtime_error(std::string("dlopen: ") + dlerror());
    return handle;
}
void* Symbol(void* handle, const char* name) { return dlsym(handle, name); }
void CloseLibrary(void* handle) { dlclose(handle); }
#endif

}  // namespace

#if defined(TICKRACK_MACHINE_DIR)
std::string MachinePath(const std::string& folder) {
    return std::string(TICKRACK_MACHINE_DIR) + "/" + folder + ".so";
}

MachineLibrary::MachineLibrary(const std::string& folder)
    : MachineLibrary(LibraryFile{MachinePath(folder)}) {}
#endif

MachineLibrary::MachineLibrary(const LibraryFile& file) : path_(file.path) {
    handle_ = OpenLibrary(path_);
    getInfo_ = reinterpret_cast<const MachineInfo* (*)()>(Symbol(handle_, "GetInfo"));
    createMachine_ = reinterpret_cast<void* (*)()>(Symbol(handle_, "CreateMachine"));
    // The handle is closed before throwing because a constructor that throws never runs the
    // destructor.
    if (getInfo_ == nullptr || createMachine_ == nullptr) {
        CloseLibrary(handle_);
        throw std::runtime_error(path_ + " lacks GetInfo or CreateMachine");
    }
}

MachineLibrary::~MachineLibrary() {
    if (handle_ != nullptr) CloseLibrary(handle_);
}

RawMachine::RawMachine(const MachineLibrary& library, const MasterInfo* master,
                       HostCallbacks* host)
    : info_(library.info()), object_(library.create()) {
    if (object_ == nullptr) throw std::runtime_error("CreateMachine returned null");
    // The master pointer is stored without const because the object word is a plain pointer.
    ObjectWord(object_, 4) = const_cast<MasterInfo*>(master);
    ObjectWord(object_, 5) = host;
}

// Slot 0 with DeleteMemoryFlag frees the object itself; object_ is not usable afterwards.
RawMachine::~RawMachine() { CallSlot<void*>(object_, 0, DeleteMemoryFlag); }

void RawMachine::ClearValues() {
    const int globals = info_.globalParameterCount;
    // Globals get one write each, and track parameters one per track up to maxTrackCount: with 2
    // globals, 3 track parameters and 4 tracks, that is 2 + 12 writes.
    for (int i = 0; i < globals + info_.trackParameterCount; ++i) {
        const ParameterInfo& p = *info_.parameterTable[i];
        for (int t = 0; t < (i < globals ? 1 : info_.maxTrackCount); ++t) SetValue(i, p.noValue, t);
    }
}

void RawMachine::SetValue(int index, int32_t value, int track) {
    const int globals = info_.globalParameterCount;
    const ParameterInfo& p = *info_.parameterTable[index];
    uint8_t* field;
    if (index < globals) {
        // A global's offset is the packed size of the globals before it. A track field adds track
        // × record size: index globals+1 on track 2 lands at 2 × TrackRecordSize plus the size of
        // the first track parameter.
        field = globalValues() + PackedSize(info_.parameterTable, 0, index);
    } else {
        field = trackValues() + static_cast<size_t>(track) * TrackRecordSize(info_) +
                PackedSize(info_.parameterTable, globals, index - globals);
    }
    WriteField(field, p, value);
}

void BufferDataInput::Read(void* dst, int count) {
    auto* out = static_cast<uint8_t*>(dst);
    // Past the end, the bytes read as zero and position_ stays at the vector's size.
    for (int i = 0; i < count; ++i)
        out[i] = position_ < bytes_.size() ? bytes_[position_++] : 0;
}

void VectorDataOutput::Write(const void* src, int count) {
    const auto* in = static_cast<const uint8_t*>(src);
    bytes.insert(bytes.end(), in, in + count);
}

int& MxcsrControlChanges() {
    // A single counter shared by every CallSlot in the process; nothing here resets it between
    // tests.
    static int changes = 0;
    return changes;
}

}  // namespace tickrack::test
