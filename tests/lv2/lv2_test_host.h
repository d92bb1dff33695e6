// A small LV2 host for the bundles' tests: loads a bundle's binary with dlopen, lends a URID
// map, a log that collects what the plug-in writes and a worker that runs scheduled work at
// once, finds ports by the symbols in the bundle's .ttl, and keeps saved state as the host
// would store it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

namespace tickrack::test {

struct StoredProperty {
    uint32_t type = 0;
    std::vector<uint8_t> value;
    bool operator==(const StoredProperty& o) const { return type == o.type && value == o.value; }
};
using StoredState = std::map<uint32_t, StoredProperty>;

class Lv2Bundle {
public:
    explicit Lv2Bundle(const std::string& folder);  // <build>/lv2/<folder>.lv2
    ~Lv2Bundle();
    Lv2Bundle(const Lv2Bundle&) = delete;
    Lv2Bundle& operator=(const Lv2Bundle&) = delete;

    const LV2_Descriptor& descriptor() const { return *descriptor_; }
    const std::string& path() const { return path_; }
    uint32_t Port(const std::string& symbol) const;  // fails the test when there is none
    uint32_t portCount() const { return static_cast<uint32_t>(kinds_.size()); }
    const std::vector<float>& defaults() const { return defaults_; }  // per port, as the .ttl gives them
    bool IsAudioInput(uint32_t port) const;
    bool IsAudioOutput(uint32_t port) const;
    uint32_t Map(const char* uri);

private:
    std::string path_;
    void* handle_ = nullptr;
    const LV2_Descriptor* descriptor_ = nullptr;
    std::map<std::string, uint32_t> symbols_;
    std::vector<std::string> kinds_;  // per port: "in", "out" or "other"
    std::vector<float> defaults_;
    std::map<std::string, uint32_t> urids_;
    std::vector<std::string> uris_;
};

class Lv2Instance {
public:
    static constexpr int Rate = 44100;
    // Every control at its .ttl default, audio ports on buffers of the instance's own.
    explicit Lv2Instance(Lv2Bundle& bundle, bool withWorker = true);
    ~Lv2Instance();

    void Set(const std::string& symbol, float value) { controls_[bundle_.Port(symbol)] = value; }
    // `frames` frames of the test signal per channel (channel c shifted by c) through run()
    // calls of `block` frames; returns every output, output port after output port.
    std::vector<float> Run(int frames, int block, int64_t signalStart = 0);
    // A time:Position with this tempo before the next run().
    void SendTempo(float bpm) { tempo_ = bpm; }
    void Reactivate();  // deactivate, then activate

    StoredState Save();
    void Restore(const StoredState& state);
    const std::string& log() const { return log_; }

private:
    static int Printf(LV2_Log_Handle handle, LV2_URID type, const char* fmt, ...);
    static int Vprintf(LV2_Log_Handle handle, LV2_URID type, const char* fmt, va_list ap);
    static LV2_Worker_Status Schedule(LV2_Worker_Schedule_Handle handle, uint32_t size, const void* data);
    static LV2_URID MapUri(LV2_URID_Map_Handle handle, const char* uri);

    Lv2Bundle& bundle_;
    LV2_Handle instance_ = nullptr;
    LV2_URID_Map map_{};
    LV2_Log_Log log_feature_{};
    LV2_Worker_Schedule schedule_{};
    std::vector<float> controls_;
    std::vector<std::vector<float>> audio_;
    std::vector<uint8_t> sequence_;
    float tempo_ = 0;
    std::string log_;
};

}  // namespace tickrack::test
