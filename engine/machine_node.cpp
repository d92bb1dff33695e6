/*
 * Wraps one machine object made by a library. The constructor checks and fills the machine's
 * header, and each host call into the machine runs inside a CallScope, which holds the node's
 * recursive mutex and credits console text to the node's label. Parameter values are staged in
 * ParameterState and written into the machine's value blocks just before each Tick. The first tick
 * sends every global value, and new tracks are marked whenever the track count grows. The On*
 * methods handle what the callback object forwards from the machine; the exclusive pair lets the
 * machine hold the same mutex across its own calls, paired per thread.
 */
#include "machine_node.h"

#include <algorithm>

#include "contract/input_mixing.h"
#include "data_streams.h"
#include "descriptor_check.h"
#include "host_error.h"

namespace tickrack::engine {

namespace {

// Exclusive brackets opened on this thread and not yet closed, so that an EndExclusive
// without its BeginExclusive is ignored instead of unlocking a lock this thread never held.
thread_local std::vector<MachineNode*> openBrackets;

}  // namespace

// label_ reads the `library` parameter before library_ moves it, and parameters_ reads library_,
// which is declared earlier, so the member order in the header matters here.
MachineNode::MachineNode(std::string name, std::shared_ptr<MachineLibrary> library, const MasterInfo* master,
                         Console& console)
    : name_(std::move(name)),
      label_(name_ + " (" + library->info().displayName + ")"),
      library_(std::move(library)),
      console_(console),
      callbacks_(*this),
      parameters_(library_->info()) {
    machine_ = library_->Create();
    const MachineInfo& i = info();
    // When several blocks are missing, the last check that fails names the one reported.
    const char* missing = nullptr;
    if (i.globalParameterCount > 0 && machine_->globalValues == nullptr) missing = "GlobalValues";
    if (i.trackParameterCount > 0 && machine_->trackValues == nullptr) missing = "TrackValues";
    if (i.attributeCount > 0 && machine_->attributeValues == nullptr) missing = "AttributeValues";
    if (missing != nullptr) {
        // The node's destructor does not run when its constructor throws, so the machine is
        // destroyed here.
        machine_->DeletingDestructor(DeleteMemoryFlag);
        throw HostError(Quoted(library_->path().string()) + " gives no " + missing + " block for its machine");
    }
    machine_->masterInfo = master;
    machine_->hostCallbacks = &callbacks_;
    // Defaults come from the descriptor before Init, so Init sees valid attribute values.
    for (int a = 0; a < i.attributeCount; ++a) machine_->attributeValues[a] = i.attributeTable[a]->defaultValue;
}

MachineNode::~MachineNode() {
    // Destroying under the lock waits for any call or exclusive bracket held by another thread.
    CallScope scope(*this);
    machine_->DeletingDestructor(DeleteMemoryFlag);
}

void MachineNode::Init(const std::vector<uint8_t>* savedState) {
    CallScope scope(*this);
    if (savedState == nullptr) {
        machine_->Init(nullptr);
    } else {
        ByteDataInput in(*savedState);
        machine_->Init(&in);
    }
}

// Only growth marks tracks: going from 2 to 4 marks tracks 2 and 3, and shrinking marks nothing.
// The marked values reach the machine at the next Tick.
void MachineNode::SetTrackCount(int count) {
    CallScope scope(*this);
    if (count > trackCount_) parameters_.MarkTracks(trackCount_, count);
    trackCount_ = count;
    machine_->SetTrackCount(count);
}

void MachineNode::SetAttribute(int index, int32_t value) { machine_->attributeValues[index] = value; }

int32_t MachineNode::attribute(int index) const { return machine_->attributeValues[index]; }

void MachineNode::AttributesChanged() {
    CallScope scope(*this);
    machine_->AttributesChanged();
}

void MachineNode::Tick() {
    CallScope scope(*this);
    if (firstTick_) {
        parameters_.MarkGlobals();
        firstTick_ = false;
    }
    // The blocks are written before Tick so that the machine sees this tick's changes during it.
    parameters_.WriteBlocks(machine_->globalValues, machine_->trackValues, trackCount_);
    machine_->Tick();
}

bool MachineNode::Process(float* samples, int count, int mode) {
    CallScope scope(*this);
    return machine_->Process(samples, count, mode);
}

bool MachineNode::ProcessMonoToStereo(float* monoIn, float* stereoOut, int count, int mode) {
    CallScope scope(*this);
    return machine_->ProcessMonoToStereo(monoIn, stereoOut, count, mode);
}

void MachineNode::Command(int index) {
    CallScope scope(*this);
    machine_->Command(index);
}

std::vector<uint8_t> MachineNode::Save() {
    CallScope scope(*this);
    ByteDataOutput out;
    machine_->Save(&out);
    return out.bytes();
}

std::string MachineNode::DescribeValue(int index, int value) {
    CallScope scope(*this);
    const char* text = machine_->DescribeValue(index, value);
    return text != nullptr ? std::string(text) : std::string();  // copied: the buffer is shared
}

void MachineNode::InputAdded(const std::string& input, bool stereo) {
    // With no extension registered, nothing is called and no lock is taken.
    if (extension_ == nullptr) return;
    CallScope scope(*this);
    extension_->InputAdded(input.c_str(), stereo);
}

void MachineNode::InputStereoChanged(const std::string& input, bool stereo) {
    if (extension_ == nullptr) return;
    CallScope scope(*this);
    extension_->InputStereoChanged(input.c_str(), stereo);
}

void MachineNode::MixInput(const float* samples, int count, float amplitude) {
    if (extension_ == nullptr) return;
    CallScope scope(*this);
    extension_->MixInput(samples, count, amplitude);
}

void MachineNode::OnShowText(const char* text) { console_.ShowText(text != nullptr ? text : ""); }

void MachineNode::OnBeginExclusive() {
    // The mutex is recursive, so a machine that opens a bracket from inside a host call, which
    // already holds the lock, does not deadlock.
    mutex_.lock();
    openBrackets.push_back(this);
}

void MachineNode::OnEndExclusive() {
    // The search starts from the most recent bracket, so nested brackets of one node close
    // innermost first. std::next(open).base() turns the reverse iterator into the forward one for
    // the same element.
    auto open = std::find(openBrackets.rbegin(), openBrackets.rend(), this);
    if (open == openBrackets.rend()) return;
    openBrackets.erase(std::next(open).base());
    mutex_.unlock();
}

void MachineNode::OnSetParameterValue(int group, int track, int parameter, int value) {
    const MachineInfo& i = info();
    int index = 0;
    // Globals map to index `parameter` with track 0. Track parameters come after the globals: with
    // 3 globals, track parameter 1 is index 4. An unknown group or an out-of-range index or track
    // is dropped silently.
    if (group == GlobalGroup) {
        if (parameter < 0 || parameter >= i.globalParameterCount) return;
        index = parameter;
        track = 0;
    } else if (group == TrackGroup) {
        if (parameter < 0 || parameter >= i.trackParameterCount || track < 0 || track >= i.maxTrackCount) return;
        index = i.globalParameterCount + parameter;
    } else {
        return;
    }
    // Only what the field can carry; anything else cannot reach the machine intact.
    if (value < 0 || value > FieldMaximum(*i.parameterTable[index])) return;
    parameters_.Set(index, track, value);
}

void MachineNode::OnSetChannelMode(int mode) {
    // Any other mode leaves stereo_ unchanged.
    if (mode == MonoChannels || mode == StereoChannels) stereo_ = mode == StereoChannels;
}

}  // namespace tickrack::engine
