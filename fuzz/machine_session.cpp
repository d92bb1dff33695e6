#include "machine_session.h"

#include <algorithm>
#include <cstring>

#include "data_streams.h"
#include "descriptor_check.h"
#include "host_error.h"
#include "platform/auxbus/auxbus.h"
#include "sample_blocks.h"
#include "timing.h"

namespace tickrack::fuzz {

namespace {

using test::CallSlot;

constexpr int MaxOperations = 2000;
constexpr size_t MaxInputs = 8;
constexpr const char* InputNames[] = {"a", "b", "drums", ""};  // "" and repeats are names too
constexpr int InputNameCount = sizeof InputNames / sizeof InputNames[0];

// Rates a host may run at; the last entry stands for any rate tickrack accepts.
constexpr int32_t Rates[] = {44100, 48000, 22050, 96000, 8000, 192000, 11025, 768000, 1, 0};
constexpr int RateCount = sizeof Rates / sizeof Rates[0];

MasterInfo TimingFrom(int32_t rate, ByteStream& in) {
    const int bpm = 1 + in.Word() % 1000;
    const int ticksPerBeat = 1 + in.Byte() % 256;
    try {
        return engine::MakeMasterInfo(engine::Timing{rate, bpm, ticksPerBeat});
    } catch (const engine::HostError&) {  // a tick shorter than one sample: tickrack refuses it
        return engine::MakeMasterInfo(engine::Timing{rate, 1, 1});
    }
}

int MenuEntries(const MachineInfo& info) {
    if (info.commandList == nullptr) return 0;
    return 1 + static_cast<int>(std::count(info.commandList, info.commandList + std::strlen(info.commandList), '\n'));
}

enum Operation {
    TickOp, ProcessOp, TrackCountOp, AttributesOp, DescribeOp, CommandOp, SaveOp, ReloadOp, InputListOp,
    TempoOp, DropAuxOp, ReservedOp,
};
// Processing and ticks come up most often, as in a host.
constexpr Operation Schedule[] = {
    TickOp, TickOp, ProcessOp, ProcessOp, ProcessOp, ProcessOp, ProcessOp, TrackCountOp, AttributesOp,
    DescribeOp, DescribeOp, CommandOp, SaveOp, ReloadOp, InputListOp, InputListOp, TempoOp, DropAuxOp, ReservedOp,
};
constexpr int ScheduleLength = sizeof Schedule / sizeof Schedule[0];

}  // namespace

MachineSession::MachineSession(const test::MachineLibrary& library, const std::string& folder,
                               PlatformAnswers& answers, ByteStream& in)
    : library_(library), info_(library.info()), folder_(folder), answers_(answers), in_(in), host_(info_) {
    const uint8_t rateChoice = in_.Byte() % RateCount;
    const int32_t rate = Rates[rateChoice] != 0 ? Rates[rateChoice] : in_.InRange(1, 768000);
    master_ = TimingFrom(rate, in_);

    std::vector<int32_t> attributes(static_cast<size_t>(info_.attributeCount));
    for (int a = 0; a < info_.attributeCount; ++a) {
        const AttributeInfo& attribute = *info_.attributeTable[a];
        const uint8_t choice = in_.Byte();
        attributes[a] = choice < 128   ? attribute.defaultValue
                        : choice < 224 ? in_.InRange(attribute.minValue, attribute.maxValue)
                                       : in_.AnyInt();
    }
    if (in_.Byte() % 2 == 0) {
        Create(attributes, nullptr);
    } else {
        const std::vector<uint8_t> saved = in_.Bytes(in_.Byte() % 24);
        Create(attributes, &saved);
    }
    // As tickrack does: a machine with tracks gets its count right after Init.
    if (info_.maxTrackCount > 0) {
        trackCount_ = info_.minTrackCount;
        machine_->SetTrackCount(trackCount_);
    }
}

MachineSession::~MachineSession() {
    if (machine_) Destroy();
}

void MachineSession::Run() {
    for (int n = 0; n < MaxOperations && !in_.empty(); ++n) {
        switch (Schedule[in_.Byte() % ScheduleLength]) {
            case TickOp: Tick(); break;
            case ProcessOp: ProcessBlock(); break;
            case TrackCountOp: ChangeTrackCount(); break;
            case AttributesOp: ChangeAttributes(); break;
            case DescribeOp: Describe(); break;
            case CommandOp: RunCommand(); break;
            case SaveOp: {
                engine::ByteDataOutput out;
                machine_->Save(&out);
                break;
            }
            case ReloadOp: Reload(); break;
            case InputListOp: ChangeInputList(); break;
            case TempoOp: ChangeTempo(); break;
            case DropAuxOp: DropAuxChannel(); break;
            case ReservedOp: CallReservedSlots(); break;
        }
        host_.CheckBracketsClosed();
        CheckHeader();
    }
    Destroy();
}

void MachineSession::Create(const std::vector<int32_t>& attributes, const std::vector<uint8_t>* savedState) {
    machine_ = std::make_unique<test::RawMachine>(library_, &master_, &host_);
    host_.Serve(machine_->object());
    if (info_.globalParameterCount > 0 && machine_->globalValues() == nullptr) Violation("no GlobalValues block");
    if (info_.trackParameterCount > 0 && machine_->trackValues() == nullptr) Violation("no TrackValues block");
    if (info_.attributeCount > 0 && machine_->attributeValues() == nullptr) Violation("no AttributeValues block");
    std::copy(attributes.begin(), attributes.end(), machine_->attributeValues());

    host_.InitStarts();
    if (savedState == nullptr) {
        machine_->Init(nullptr);
    } else {
        engine::ByteDataInput in(*savedState);
        machine_->Init(&in);
    }
    host_.InitEnds();
    host_.CheckBracketsClosed();
    std::copy_n(static_cast<void**>(machine_->object()), 6, header_);
    ticked_ = false;
}

void MachineSession::Destroy() {
    void* object = machine_->object();
    machine_.reset();  // slot 0 with the delete flag
    host_.CheckBracketsClosed();
    if (AB_BindingCount(object) != 0) Violation("a destroyed machine is still bound to the aux bus");
}

// The table and the header words stay as the constructor and the host left them.
void MachineSession::CheckHeader() const {
    for (int word = 0; word < 6; ++word)
        if (test::ObjectWord(machine_->object(), word) != header_[word]) Violation("header word %d changed", word);
}

// The value blocks as a host writes them before a tick: a new value or the noValue in every
// field, values out of range included, and the values the machine handed back last.
void MachineSession::Tick() {
    const int globals = info_.globalParameterCount;
    const int all = globals + info_.trackParameterCount;
    const auto fieldValue = [&](int index) -> int32_t {
        const ParameterInfo& p = *info_.parameterTable[index];
        const uint8_t choice = in_.Byte();
        if (choice < 128) return in_.InRange(p.minValue, p.maxValue);
        if (choice < 192) return p.noValue;
        return in_.InRange(0, engine::FieldMaximum(p));  // whatever the field holds
    };
    machine_->ClearValues();
    if (in_.Byte() % 4 == 0) {
        for (int i = 0; i < all; ++i)
            for (int t = 0; t < (i < globals ? 1 : info_.maxTrackCount); ++t) machine_->SetValue(i, fieldValue(i), t);
    } else if (all > 0) {
        for (int k = in_.Byte() % 4; k > 0; --k) {
            const int i = in_.Byte() % all;
            const int t = i < globals || info_.maxTrackCount == 0 ? 0 : in_.Byte() % info_.maxTrackCount;
            machine_->SetValue(i, fieldValue(i), t);
        }
    }
    for (const ContractHost::HandedBack& v : host_.TakeHandedBack()) machine_->SetValue(v.index, v.value, v.track);
    machine_->Tick();
    ticked_ = true;
}

// One block of 1 to 256 frames in any work mode, in the channel mode the machine asked for.
// Outside mode 3 the block must come back as it went in (but for the mix that a layer
// machine's mixer copies into it in mode 1), and modes 0 and 2 return false.
void MachineSession::ProcessBlock() {
    if (!ticked_) Tick();
    const int count = 1 + in_.Byte();
    const int mode = in_.Byte() & WorkInputOutput;
    const bool mixed = MixInputs(count);
    if (in_.Byte() % 2 == 0) {
        const int channel = in_.InRange(-1, AB_ChannelCount);
        std::vector<float> aux(static_cast<size_t>(count));
        FillSamples(in_, aux.data(), aux.size());
        AB_Feed(channel, aux.data(), count);
    }
    // Buffers of exactly the block's size, so that the sanitizer sees any access beyond it.
    std::vector<float> monoIn(static_cast<size_t>(count));
    FillSamples(in_, monoIn.data(), monoIn.size());
    const bool stereo = host_.stereo();
    std::vector<float> block(static_cast<size_t>(stereo ? 2 * count : count));
    if (stereo)
        FillSamples(in_, block.data(), block.size());  // whatever the host's output buffer held
    else
        block = monoIn;
    const std::vector<float> before = block;
    const bool result = stereo ? machine_->ProcessMonoToStereo(monoIn.data(), block.data(), count, mode)
                               : machine_->Process(block.data(), count, mode);
    AB_ClearFeeds();

    if (IsInputOutputMode(mode)) return;
    if (result && (mode & WorkInput) == 0) Violation("processing in mode %d returned true", mode);
    const bool mixCopied = mode == WorkInput && mixed;
    if (!mixCopied && std::memcmp(block.data(), before.data(), block.size() * sizeof(float)) != 0)
        Violation("processing in mode %d (%s, %d frames) changed the block", mode, stereo ? "stereo" : "mono", count);
}

// A layer machine hears each input's block through its extension (slot 6), in list order;
// sometimes an input has nothing (null), sometimes the host reports one more than the list.
bool MachineSession::MixInputs(int count) {
    void* extension = host_.extension();
    if (!layer() || extension == nullptr) return false;
    const int reports = in_.Byte() % static_cast<int>(inputs_.size() + 2);
    bool mixed = false;
    for (int k = 0; k < reports; ++k) {
        if (in_.Byte() % 4 == 0) {
            CallSlot<void>(extension, 6, static_cast<const float*>(nullptr), count, 1.0f);
            continue;
        }
        const bool stereoInput = static_cast<size_t>(k) < inputs_.size() && inputs_[k].stereo;
        std::vector<float> samples(static_cast<size_t>(stereoInput ? 2 * count : count));
        FillSamples(in_, samples.data(), samples.size());
        const float amplitude = SpecialOrOrdinary(in_);
        CallSlot<void>(extension, 6, static_cast<const float*>(samples.data()), count, amplitude);
        mixed = true;
    }
    return mixed;
}

// Any number, inside the descriptor's range mostly.
void MachineSession::ChangeTrackCount() {
    const uint8_t choice = in_.Byte();
    trackCount_ = choice < 192 ? in_.InRange(info_.minTrackCount, info_.maxTrackCount) : in_.AnyInt();
    machine_->SetTrackCount(trackCount_);
}

void MachineSession::ChangeAttributes() {
    if (info_.attributeCount == 0) return;
    for (int k = 1 + in_.Byte() % info_.attributeCount; k > 0; --k) {
        const int a = in_.Byte() % info_.attributeCount;
        const AttributeInfo& attribute = *info_.attributeTable[a];
        const uint8_t choice = in_.Byte();
        machine_->attributeValues()[a] = choice < 192 ? in_.InRange(attribute.minValue, attribute.maxValue) : in_.AnyInt();
    }
    machine_->AttributesChanged();
}

// Any index and any value; the text, when there is one, must be a readable string.
void MachineSession::Describe() {
    const int all = info_.globalParameterCount + info_.trackParameterCount;
    const uint8_t indexChoice = in_.Byte();
    const int index = indexChoice < 224 ? in_.InRange(-1, all) : in_.AnyInt();
    const uint8_t valueChoice = in_.Byte();
    int32_t value;
    if (index >= 0 && index < all && valueChoice < 192) {
        const ParameterInfo& p = *info_.parameterTable[index];
        value = valueChoice < 176 ? in_.InRange(p.minValue, p.maxValue) : p.noValue;
    } else {
        value = in_.AnyInt();
    }
    const char* text = machine_->DescribeValue(index, value);
    if (text != nullptr) (void)std::strlen(text);
}

// A menu entry (any number, now and then), with the aux bus editor's answer ready.
void MachineSession::RunCommand() {
    const int entries = MenuEntries(info_);
    const uint8_t choice = in_.Byte();
    const int index = choice < 224 && entries > 0 ? in_.InRange(0, entries - 1) : in_.AnyInt();
    const uint8_t channelChoice = in_.Byte();
    answers_.auxChannel = channelChoice < 224 ? in_.InRange(-1, AB_ChannelCount - 1) : in_.AnyInt();
    machine_->Command(index);
}

// The host saves the machine and loads it again, as a song does: a new machine with the same
// attributes, Init with the saved bytes, its track count and its inputs. What it saves then
// is what the old one saved.
void MachineSession::Reload() {
    engine::ByteDataOutput saved;
    machine_->Save(&saved);
    const std::vector<int32_t> attributes(machine_->attributeValues(),
                                          machine_->attributeValues() + info_.attributeCount);
    Destroy();
    Create(attributes, &saved.bytes());
    engine::ByteDataOutput again;
    machine_->Save(&again);
    if (again.bytes() != saved.bytes())
        Violation("saved state of %zu bytes comes back as %zu other bytes", saved.bytes().size(), again.bytes().size());
    if (info_.maxTrackCount > 0) machine_->SetTrackCount(trackCount_);
    if (void* extension = host_.extension())
        for (const Input& input : inputs_) CallSlot<void>(extension, 3, input.name.c_str(), input.stereo);
}

// Inputs of a layer machine come, go, change names and channels (slots 3, 4, 5, 8). The
// host's list follows the same rule as the mixer's: names match exactly, the first one wins.
void MachineSession::ChangeInputList() {
    void* extension = host_.extension();
    if (extension == nullptr) return;
    const char* name = InputNames[in_.Byte() % InputNameCount];
    const bool stereo = in_.Byte() % 2 != 0;
    const auto match = std::find_if(inputs_.begin(), inputs_.end(), [&](const Input& i) { return i.name == name; });
    switch (in_.Byte() % 4) {
        case 0:
            if (inputs_.size() >= MaxInputs) return;
            CallSlot<void>(extension, 3, name, stereo);
            inputs_.push_back({name, stereo});
            break;
        case 1:
            CallSlot<void>(extension, 4, name);
            if (match != inputs_.end()) inputs_.erase(match);
            break;
        case 2: {
            const char* newName = InputNames[in_.Byte() % InputNameCount];
            CallSlot<void>(extension, 5, name, newName);
            if (match != inputs_.end()) match->name = newName;
            break;
        }
        default:
            CallSlot<void>(extension, 8, name, stereo);
            if (match != inputs_.end()) match->stereo = stereo;
            break;
    }
}

// The user changes the tempo: a new tick length at the same rate.
void MachineSession::ChangeTempo() { master_ = TimingFrom(master_.samplesPerSecond, in_); }

void MachineSession::DropAuxChannel() {
    const uint8_t choice = in_.Byte();
    AB_DropChannel(choice < 224 ? in_.InRange(0, AB_ChannelCount - 1) : in_.AnyInt());
}

// Slots that every machine keeps at their defaults, and the extension's unnamed slots: they
// exist at their positions and answer as the contract says.
void MachineSession::CallReservedSlots() {
    void* object = machine_->object();
    const int32_t a = in_.AnyInt();
    const int32_t b = in_.AnyInt();
    const int32_t c = in_.AnyInt();
    switch (in_.Byte() % 10) {
        case 0: CallSlot<void>(object, 5); break;
        case 1: CallSlot<void>(object, 10, a); break;
        case 2:
            if (CallSlot<bool>(object, 11, a)) Violation("slot 11 returned true");
            break;
        case 3: CallSlot<void>(object, 12, a, b, c); break;
        case 4: CallSlot<void>(object, 13, a); break;
        case 5:
            if (CallSlot<int>(object, 15) != 0) Violation("slot 15 did not return 0");
            break;
        case 6:
            if (CallSlot<bool>(object, 16, a, b, c)) Violation("slot 16 returned true");
            break;
        case 7: CallSlot<void>(object, 17); break;
        case 8:
            if (CallSlot<int>(object, 18, a) != -1) Violation("slot 18 did not return -1");
            break;
        default:
            if (void* extension = host_.extension()) {
                if (CallSlot<int>(extension, 0, a) != 0) Violation("extension slot 0 did not return 0");
                if (CallSlot<bool>(extension, 1, a)) Violation("extension slot 1 returned true");
                CallSlot<void>(extension, 2, a, b);
                CallSlot<void>(extension, 7, a, b, c);
                // Slots 10 to 40 take nothing and do nothing in both table sizes (42 and 41).
                CallSlot<void>(extension, 10 + in_.Byte() % 31);
            }
            break;
    }
}

}  // namespace tickrack::fuzz
