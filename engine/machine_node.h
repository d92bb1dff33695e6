// One machine in the host: the object made by the library's CreateMachine, its callback
// object, the host's copy of its parameter values, and the lock that keeps its processing
// apart from outside threads. Every call into the machine goes through here.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "console.h"
#include "host_callbacks.h"
#include "machine_library.h"
#include "parameter_state.h"

namespace tickrack::engine {

class MachineNode {
public:
    // Creates the machine and fills its header (masterInfo, hostCallbacks) and writes the
    // attribute defaults. Throws HostError when the machine gives no value blocks for its
    // parameters or attributes.
    MachineNode(std::string name, std::shared_ptr<MachineLibrary> library, const MasterInfo* master,
                Console& console);
    ~MachineNode();  // destroys the machine through its slot 0
    MachineNode(const MachineNode&) = delete;
    MachineNode& operator=(const MachineNode&) = delete;

    const std::string& name() const { return name_; }
    const MachineInfo& info() const { return library_->info(); }
    const MachineLibrary& library() const { return *library_; }
    const std::string& label() const { return label_; }  // "name (Display Name)"
    bool isControl() const { return info().machineType == ControlMachine; }

    // ---- calls into the machine, in the host's order ----
    void Init(const std::vector<uint8_t>* savedState);
    // Tracks that come into use get every track value at the next tick.
    void SetTrackCount(int count);
    int trackCount() const { return trackCount_; }
    void SetAttribute(int index, int32_t value);  // before Init, or followed by AttributesChanged
    int32_t attribute(int index) const;
    void AttributesChanged();
    // Writes the value blocks (every global value on the first tick), then calls Tick.
    void Tick();
    bool Process(float* samples, int count, int mode);
    bool ProcessMonoToStereo(float* monoIn, float* stereoOut, int count, int mode);
    void Command(int index);
    std::vector<uint8_t> Save();
    // The machine's text for a value, or "" when it has none.
    std::string DescribeValue(int index, int value);

    // ---- inputs, reported to the extension of a layer machine ----
    bool hasExtension() const { return extension_ != nullptr; }
    void InputAdded(const std::string& input, bool stereo);
    void InputStereoChanged(const std::string& input, bool stereo);
    void MixInput(const float* samples, int count, float amplitude);

    ParameterState& parameters() { return parameters_; }
    HostCallbacks& callbacks() { return callbacks_; }
    bool stereo() const { return stereo_; }

    // ---- what the callback object does for the machine ----
    void OnShowText(const char* text);
    void OnBeginExclusive();
    void OnEndExclusive();
    void OnRegisterExtension(InputExtension* ext) { extension_ = ext; }
    void OnSetParameterValue(int group, int track, int parameter, int value);
    void OnSetChannelMode(int mode);

private:
    // Holds the machine's lock and credits console texts to it for the duration of a call.
    struct CallScope {
        explicit CallScope(MachineNode& node) : lock(node.mutex_), speaker(node.console_, node.label_) {}
        std::lock_guard<std::recursive_mutex> lock;
        SpeakerScope speaker;
    };

    std::string name_;
    std::string label_;
    std::shared_ptr<MachineLibrary> library_;
    Console& console_;
    NodeCallbacks callbacks_;
    Machine* machine_ = nullptr;
    ParameterState parameters_;
    InputExtension* extension_ = nullptr;
    std::recursive_mutex mutex_;
    int trackCount_ = 0;
    bool firstTick_ = true;
    bool stereo_ = false;
};

}  // namespace tickrack::engine
