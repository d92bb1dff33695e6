// The LV2 entry points of one machine's plug-in binary: the descriptor, the state
// interface (the machine's saved bytes, attributes and track count) and the worker that runs
// menu entries away from the audio thread. TICKRACK_LV2_FOLDER names the machine; its library
// lies in the bundle's machines/ folder.
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>

#include "plugin_instance.h"
#include "uris.h"

#ifndef TICKRACK_LV2_FOLDER
#error "TICKRACK_LV2_FOLDER must name the machine's folder"
#endif

using namespace tickrack::lv2;

namespace {

// The folder name is held in a function-local static, built on first call, so it is ready whenever
// the host calls in, whatever order the binary's statics are initialised in.
const std::string& Folder() {
    static const std::string folder = TICKRACK_LV2_FOLDER;
    return folder;
}

// The URI is built once and kept for the life of the binary, because the descriptor's URI field
// points into this string's buffer.
const std::string& Uri() {
    static const std::string uri = PluginUri(Folder());
    return uri;
}

PluginInstance* Self(LV2_Handle handle) { return static_cast<PluginInstance*>(handle); }

// Collects the three optional host features by URI. Any that is absent stays null and the instance
// copes: without a map there is no transport, without a log texts go to stderr, and without a
// schedule menu triggers are never sent.
LV2_Handle Instantiate(const LV2_Descriptor*, double rate, const char* bundlePath, const LV2_Feature* const* features) {
    HostFeatures host;
    for (int i = 0; features != nullptr && features[i] != nullptr; ++i) {
        const char* uri = features[i]->URI;
        void* data = features[i]->data;
        if (std::strcmp(uri, LV2_URID__map) == 0) host.map = static_cast<LV2_URID_Map*>(data);
        else if (std::strcmp(uri, LV2_LOG__log) == 0) host.log = static_cast<LV2_Log_Log*>(data);
        else if (std::strcmp(uri, LV2_WORKER__schedule) == 0) host.schedule = static_cast<LV2_Worker_Schedule*>(data);
    }
    try {
        return new PluginInstance(Folder(), bundlePath, rate, host);  // owned by the host until Cleanup
    } catch (const std::exception& e) {
        // A failed instantiation hands null to the host. The message goes to the host's log at
        // Error level when a map can give that URID (type 0 otherwise), or to stderr when there is
        // no log.
        if (host.log != nullptr) {
            const LV2_URID error = host.map != nullptr ? host.map->map(host.map->handle, LV2_LOG__Error) : 0;
            host.log->printf(host.log->handle, error, "%s: %s\n", Uri().c_str(), e.what());
        } else {
            std::fprintf(stderr, "%s: %s\n", Uri().c_str(), e.what());
        }
        return nullptr;
    }
}

void ConnectPort(LV2_Handle handle, uint32_t port, void* data) { Self(handle)->ConnectPort(port, data); }
void Activate(LV2_Handle handle) { Self(handle)->Activate(); }
void Run(LV2_Handle handle, uint32_t frames) { Self(handle)->Run(frames); }
void Deactivate(LV2_Handle) {}
// Deletes the instance that Instantiate allocated; the host uses the handle no more after this.
void Cleanup(LV2_Handle handle) { delete Self(handle); }

// ---- state ----

struct StateKeys {
    // URIDs of the three state properties, scoped by the folder, and of the atom types they are
    // stored as.
    LV2_URID bytes, attributes, tracks, chunk, vector, integer;
};

// Prefers the map the host gave at instantiation and falls back to one passed with this save or
// restore. Without either, the state call fails with ERR_NO_FEATURE before the machine is touched.
bool MapKeys(const PluginInstance& self, const LV2_Feature* const* features, StateKeys& keys) {
    LV2_URID_Map* map = self.features().map;
    for (int i = 0; map == nullptr && features != nullptr && features[i] != nullptr; ++i)
        if (std::strcmp(features[i]->URI, LV2_URID__map) == 0) map = static_cast<LV2_URID_Map*>(features[i]->data);
    if (map == nullptr) return false;
    const auto id = [map](const std::string& uri) { return map->map(map->handle, uri.c_str()); };
    keys = StateKeys{id(StateKey(Folder(), "savedBytes")), id(StateKey(Folder(), "attributes")),
                     id(StateKey(Folder(), "trackCount")), id(LV2_ATOM__Chunk), id(LV2_ATOM__Vector),
                     id(LV2_ATOM__Int)};
    return true;
}

LV2_State_Status SaveState(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t,
                           const LV2_Feature* const* features) {
    StateKeys keys{};
    if (!MapKeys(*Self(handle), features, keys)) return LV2_STATE_ERR_NO_FEATURE;
    try {
        const SavedMachine saved = Self(handle)->Save();
        const uint32_t flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        // The machine's bytes go out untouched as an atom:Chunk, flagged plain-data and portable
        // like the other two properties.
        store(state, keys.bytes, saved.bytes.data(), saved.bytes.size(), keys.chunk, flags);
        // An atom:Vector body of atom:Int: child size and type, then the values.
        std::vector<uint32_t> vector = {sizeof(int32_t), keys.integer};
        // Each attribute is stored as its int32 bit pattern. For example, attributes {3, -1} give
        // the words {4, Int, 3, 0xFFFFFFFF}, which is 16 bytes.
        for (const int32_t a : saved.attributes) vector.push_back(static_cast<uint32_t>(a));
        store(state, keys.attributes, vector.data(), vector.size() * sizeof(uint32_t), keys.vector, flags);
        const int32_t tracks = saved.trackCount;
        store(state, keys.tracks, &tracks, sizeof tracks, keys.integer, flags);
        return LV2_STATE_SUCCESS;
    } catch (const std::exception&) {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

LV2_State_Status RestoreState(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                              uint32_t, const LV2_Feature* const* features) {
    StateKeys keys{};
    if (!MapKeys(*Self(handle), features, keys)) return LV2_STATE_ERR_NO_FEATURE;
    SavedMachine saved;
    size_t size = 0;
    uint32_t type = 0, flags = 0;
    // A machine that saves nothing may come back without the property at all.
    const void* bytes = retrieve(state, keys.bytes, &size, &type, &flags);
    // A missing or differently typed property leaves hasBytes false, so Build calls Init with no
    // bytes.
    if (bytes != nullptr && type == keys.chunk) {
        saved.hasBytes = true;
        saved.bytes.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
    }
    const void* attributes = retrieve(state, keys.attributes, &size, &type, &flags);
    // The vector needs at least its two header words, and its child size and type must match what
    // SaveState wrote, or every attribute is dropped and Build uses defaults. A partial trailing
    // word is cut off by the division.
    if (attributes != nullptr && type == keys.vector && size >= 2 * sizeof(uint32_t)) {
        std::vector<uint32_t> words(size / sizeof(uint32_t));
        std::memcpy(words.data(), attributes, words.size() * sizeof(uint32_t));
        if (words[0] == sizeof(int32_t) && words[1] == keys.integer)
            for (size_t i = 2; i < words.size(); ++i) saved.attributes.push_back(static_cast<int32_t>(words[i]));
    }
    const void* tracks = retrieve(state, keys.tracks, &size, &type, &flags);
    // Without a valid count, trackCount stays 0 and Build clamps it into the machine's track
    // range.
    if (tracks != nullptr && type == keys.integer && size == sizeof(int32_t)) std::memcpy(&saved.trackCount, tracks, size);
    try {
        Self(handle)->Restore(saved);
        return LV2_STATE_SUCCESS;
    } catch (const std::exception&) {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

// ---- worker: menu entries ----

LV2_Worker_Status Work(LV2_Handle handle, LV2_Worker_Respond_Function, LV2_Worker_Respond_Handle, uint32_t size,
                       const void* data) {
    // A work message must be exactly the one int32 menu index that WatchTriggers schedules; any
    // other size is rejected.
    int32_t entry = 0;
    if (size != sizeof entry) return LV2_WORKER_ERR_UNKNOWN;
    std::memcpy(&entry, data, sizeof entry);
    try {
        Self(handle)->RunCommand(entry);
        return LV2_WORKER_SUCCESS;
    } catch (const std::exception&) {
        return LV2_WORKER_ERR_UNKNOWN;
    }
}

// There is nothing to answer, because RunCommand sends its texts to the log itself from the worker
// thread.
LV2_Worker_Status WorkResponse(LV2_Handle, uint32_t, const void*) { return LV2_WORKER_SUCCESS; }

// Both interfaces are static and shared by every instance of this binary; the worker has no
// end_run.
const void* ExtensionData(const char* uri) {
    static const LV2_State_Interface state = {SaveState, RestoreState};
    static const LV2_Worker_Interface worker = {Work, WorkResponse, nullptr};
    if (std::strcmp(uri, LV2_STATE__interface) == 0) return &state;
    if (std::strcmp(uri, LV2_WORKER__interface) == 0) return &worker;
    return nullptr;
}

}  // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    static const LV2_Descriptor descriptor = {Uri().c_str(), Instantiate, ConnectPort, Activate,
                                              Run,           Deactivate,  Cleanup,     ExtensionData};
    // One plug-in per binary, so only index 0 has a descriptor.
    return index == 0 ? &descriptor : nullptr;
}
