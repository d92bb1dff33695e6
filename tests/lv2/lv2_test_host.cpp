/*
 * A small LV2 host for tests. Lv2Bundle reads a plug-in's .ttl with regular expressions to learn
 * each port's index, symbol, kind and default, loads its _lv2.so and keeps descriptor 0, and holds
 * a URI-to-URID table that its instances use. Lv2Instance instantiates the plug-in with URID map,
 * log and optionally worker features, connects control ports to its own floats and the "control"
 * port to an atom buffer, and activates it. Run feeds a generated sine block by block and gathers
 * outputs; Save and Restore go through the plug-in's state interface to a StoredState; worker jobs
 * run at once, and log text collects in the instance.
 */
#include "lv2_test_host.h"

#include <dlfcn.h>

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>
#include <lv2/atom/forge.h>
#include <lv2/time/time.h>

namespace tickrack::test {

Lv2Bundle::Lv2Bundle(const std::string& folder) : path_(std::string(TICKRACK_LV2_DIR) + "/" + folder + ".lv2/") {
    std::ifstream in(path_ + folder + ".ttl");
    std::stringstream text;
    text << in.rdbuf();
    const std::string ttl = text.str();
    // Each port block: its types, then lv2:index and lv2:symbol.
    const std::regex port(R"re(a lv2:(Input|Output)Port, (lv2:AudioPort|lv2:ControlPort|atom:AtomPort)[^\]]*?lv2:index (\d+) ;\s*lv2:symbol "([^"]+)")re");
    for (auto it = std::sregex_iterator(ttl.begin(), ttl.end(), port); it != std::sregex_iterator(); ++it) {
        const auto& m = *it;
        const auto index = static_cast<uint32_t>(std::stoul(m[3]));
        symbols_[m[4]] = index;
        // kinds_ grows to the highest index plus one; an index with no match keeps an empty kind,
        // which is neither "in" nor "out" and so counts as a control port.
        if (kinds_.size() <= index) kinds_.resize(index + 1);
        kinds_[index] = m[2] == "lv2:AudioPort" ? (m[1] == "Input" ? "in" : "out") : "other";
    }
    // Ports with no lv2:default in the text keep 0.
    defaults_.assign(kinds_.size(), 0.0f);
    const std::regex control(R"(lv2:index (\d+) ;[^\]]*?lv2:default (-?\d+))");
    for (auto it = std::sregex_iterator(ttl.begin(), ttl.end(), control); it != std::sregex_iterator(); ++it)
        defaults_[std::stoul((*it)[1])] = std::stof((*it)[2]);
    // RTLD_NOW makes an unresolved symbol fail here rather than mid-test, and RTLD_LOCAL keeps
    // this library's symbols from resolving for other bundles loaded in the same process.
    handle_ = dlopen((path_ + folder + "_lv2.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        ADD_FAILURE() << dlerror();
        return;
    }
    const auto entry = reinterpret_cast<const LV2_Descriptor* (*)(uint32_t)>(dlsym(handle_, "lv2_descriptor"));
    descriptor_ = entry != nullptr ? entry(0) : nullptr;
    if (descriptor_ == nullptr) ADD_FAILURE() << folder << ": no lv2_descriptor";
}

Lv2Bundle::~Lv2Bundle() {
    if (handle_ != nullptr) dlclose(handle_);
}

uint32_t Lv2Bundle::Port(const std::string& symbol) const {
    const auto found = symbols_.find(symbol);
    if (found == symbols_.end()) {
        ADD_FAILURE() << "no port " << symbol;
        // An unknown symbol records a test failure and falls back to port 0 so the test can go on.
        return 0;
    }
    return found->second;
}

bool Lv2Bundle::IsAudioInput(uint32_t port) const { return kinds_[port] == "in"; }
bool Lv2Bundle::IsAudioOutput(uint32_t port) const { return kinds_[port] == "out"; }

uint32_t Lv2Bundle::Map(const char* uri) {
    const auto found = urids_.find(uri);
    if (found != urids_.end()) return found->second;
    uris_.push_back(uri);
    // Numbers are the table's size after the push, so the first URI gets 1 and 0 is never given
    // out, which LV2 keeps for "no URID".
    return urids_[uri] = static_cast<uint32_t>(uris_.size());
}

Lv2Instance::Lv2Instance(Lv2Bundle& bundle, bool withWorker) : bundle_(bundle) {
    // Each feature carries this instance as its handle, so the static callbacks reach this
    // instance's log and bundle.
    map_ = LV2_URID_Map{this, &Lv2Instance::MapUri};
    log_feature_ = LV2_Log_Log{this, &Lv2Instance::Printf, &Lv2Instance::Vprintf};
    schedule_ = LV2_Worker_Schedule{this, &Lv2Instance::Schedule};
    const LV2_Feature mapFeature{LV2_URID__map, &map_}, logFeature{LV2_LOG__log, &log_feature_},
        workerFeature{LV2_WORKER__schedule, &schedule_};
    // Without the worker its slot is nullptr, which ends the list early just as if the feature
    // were absent.
    const LV2_Feature* features[] = {&mapFeature, &logFeature, withWorker ? &workerFeature : nullptr, nullptr};
    instance_ = bundle_.descriptor().instantiate(&bundle_.descriptor(), Rate, bundle_.path().c_str(), features);
    if (instance_ == nullptr) {
        // log_ may already hold what the plug-in logged while refusing to start.
        ADD_FAILURE() << "instantiate failed: " << log_;
        return;
    }
    controls_ = bundle_.defaults();
    audio_.assign(bundle_.portCount(), {});
    sequence_.assign(4096, 0);
    for (uint32_t p = 0; p < bundle_.portCount(); ++p) {
        if (bundle_.IsAudioInput(p) || bundle_.IsAudioOutput(p)) continue;
        // Every port that is not audio, atom ports included, first gets a float from controls_;
        // the "control" port is then connected again, this time to the atom buffer.
        bundle_.descriptor().connect_port(instance_, p, &controls_[p]);
    }
    bundle_.descriptor().connect_port(instance_, bundle_.Port("control"), sequence_.data());
    // Activation comes after every non-audio port is connected, so the plug-in never runs with one
    // unconnected.
    bundle_.descriptor().activate(instance_);
}

Lv2Instance::~Lv2Instance() {
    if (instance_ == nullptr) return;
    bundle_.descriptor().deactivate(instance_);
    bundle_.descriptor().cleanup(instance_);
}

// Runs `frames` frames in blocks of `block`, the last one shorter: 300 frames in blocks of 256 run
// as 256 and 44. The result holds all frames of the first output port, then all of the next, not
// interleaved.
std::vector<float> Lv2Instance::Run(int frames, int block, int64_t signalStart) {
    if (instance_ == nullptr) return {};
    std::vector<float> out;
    std::vector<std::vector<float>> outputs(bundle_.portCount());
    for (int at = 0; at < frames; at += block) {
        const int n = std::min(block, frames - at);
        int channel = 0;
        for (uint32_t p = 0; p < bundle_.portCount(); ++p) {
            if (!bundle_.IsAudioInput(p) && !bundle_.IsAudioOutput(p)) continue;
            // Audio buffers are refilled and connected again on every block, because assign may
            // move their storage.
            audio_[p].assign(static_cast<size_t>(n), 0.0f);
            if (bundle_.IsAudioInput(p)) {
                for (int f = 0; f < n; ++f) {
                    // The input is a 330 Hz sine at 0.5, full for the first 50 ms of each 100 ms
                    // and at a tenth for the rest; each input port is shifted one frame more, and
                    // signalStart lets a later Run carry on the same signal.
                    const double t = static_cast<double>(signalStart + at + f + channel) / Rate;
                    audio_[p][f] = static_cast<float>(0.5 * std::sin(2 * M_PI * 330 * t) * (std::fmod(t, 0.1) < 0.05 ? 1 : 0.1));
                }
                ++channel;
            }
            bundle_.descriptor().connect_port(instance_, p, audio_[p].data());
        }
        // The transport: an atom sequence, empty or with one time:Position.
        LV2_Atom_Forge forge;
        lv2_atom_forge_init(&forge, &map_);
        lv2_atom_forge_set_buffer(&forge, sequence_.data(), sequence_.size());
        LV2_Atom_Forge_Frame seq, object;
        lv2_atom_forge_sequence_head(&forge, &seq, 0);
        if (tempo_ > 0) {
            lv2_atom_forge_frame_time(&forge, 0);
            lv2_atom_forge_object(&forge, &object, 0, bundle_.Map(LV2_TIME__Position));
            lv2_atom_forge_key(&forge, bundle_.Map(LV2_TIME__beatsPerMinute));
            lv2_atom_forge_float(&forge, tempo_);
            lv2_atom_forge_pop(&forge, &object);
            // A tempo from SendTempo goes out only in the next block and is then cleared, so later
            // blocks carry an empty sequence.
            tempo_ = 0;
        }
        lv2_atom_forge_pop(&forge, &seq);
        bundle_.descriptor().run(instance_, static_cast<uint32_t>(n));
        for (uint32_t p = 0; p < bundle_.portCount(); ++p)
            if (bundle_.IsAudioOutput(p)) outputs[p].insert(outputs[p].end(), audio_[p].begin(), audio_[p].end());
    }
    for (const auto& o : outputs) out.insert(out.end(), o.begin(), o.end());
    return out;
}

void Lv2Instance::Reactivate() {
    // The host touches no port here, so control values stay as set; only what the plug-in resets
    // on activation starts over.
    bundle_.descriptor().deactivate(instance_);
    bundle_.descriptor().activate(instance_);
}

namespace {

LV2_State_Status Store(LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t) {
    auto& state = *static_cast<StoredState*>(handle);
    const auto* bytes = static_cast<const uint8_t*>(value);
    // The value's bytes are copied, so the plug-in's buffer may change afterwards; saving a key
    // again replaces its earlier value, and flags are not kept.
    state[key] = StoredProperty{type, std::vector<uint8_t>(bytes, bytes + size)};
    return LV2_STATE_SUCCESS;
}

const void* Retrieve(LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) {
    const auto& state = *static_cast<const StoredState*>(handle);
    const auto found = state.find(key);
    // A missing key returns nullptr, which tells the plug-in the key is absent; size, type and
    // flags are left untouched.
    if (found == state.end()) return nullptr;
    *size = found->second.value.size();
    *type = found->second.type;
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    // The pointer is into the StoredState's own vector, so it holds only while that state lives
    // unchanged, which is the length of the restore call.
    return found->second.value.data();
}

const LV2_State_Interface* StateInterface(const LV2_Descriptor& d) {
    return static_cast<const LV2_State_Interface*>(d.extension_data(LV2_STATE__interface));
}

}  // namespace

StoredState Lv2Instance::Save() {
    StoredState state;
    const LV2_Feature mapFeature{LV2_URID__map, &map_};
    const LV2_Feature* features[] = {&mapFeature, nullptr};
    // Only the URID map is offered to save; since keys and types are URIDs from the bundle's
    // table, a state saved by one instance means the same to any other instance of that bundle.
    EXPECT_EQ(StateInterface(bundle_.descriptor())->save(instance_, Store, &state, 0, features), LV2_STATE_SUCCESS);
    return state;
}

void Lv2Instance::Restore(const StoredState& state) {
    const LV2_Feature mapFeature{LV2_URID__map, &map_};
    const LV2_Feature* features[] = {&mapFeature, nullptr};
    // The handle parameter is a plain void pointer, so const is cast away; Retrieve only reads
    // through it.
    EXPECT_EQ(StateInterface(bundle_.descriptor())->restore(instance_, Retrieve, const_cast<StoredState*>(&state), 0, features),
              LV2_STATE_SUCCESS);
}

int Lv2Instance::Printf(LV2_Log_Handle handle, LV2_URID type, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    const int n = Vprintf(handle, type, fmt, ap);
    va_end(ap);
    return n;
}

int Lv2Instance::Vprintf(LV2_Log_Handle handle, LV2_URID, const char* fmt, va_list ap) {
    char text[8192];
    // Text longer than 8191 characters is cut when appended, while the return value is the full
    // length vsnprintf would have written; no newline is added between messages.
    const int n = std::vsnprintf(text, sizeof text, fmt, ap);
    static_cast<Lv2Instance*>(handle)->log_ += text;
    return n;
}

LV2_Worker_Status Lv2Instance::Schedule(LV2_Worker_Schedule_Handle handle, uint32_t size, const void* data) {
    auto& self = *static_cast<Lv2Instance*>(handle);
    const auto* worker =
        static_cast<const LV2_Worker_Interface*>(self.bundle_.descriptor().extension_data(LV2_WORKER__interface));
    // The job runs inside Schedule, during the plug-in's own run call, with nullptr for the
    // respond function and its handle; the worker's status is passed straight back.
    return worker->work(self.instance_, nullptr, nullptr, size, data);  // at once, as an offline host may
}

LV2_URID Lv2Instance::MapUri(LV2_URID_Map_Handle handle, const char* uri) {
    // Every instance maps through its bundle, so instances of one bundle share URIDs.
    return static_cast<Lv2Instance*>(handle)->bundle_.Map(uri);
}

}  // namespace tickrack::test
