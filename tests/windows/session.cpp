/*
 * Runs one fixed, deterministic script against a machine library and records everything that
 * happens into a Transcript, so two builds can be compared entry by entry. Session::Run first
 * records the descriptor. It then drives one machine through fourteen ticks: between-tick user
 * actions, then value blocks, then Tick and five processing blocks per tick. After that come menu
 * commands, a DescribeValue sweep and Save, and a second machine is initialised from the saved
 * bytes and runs two ticks. SessionHost writes each host call the machine makes into the same
 * log_, so host calls land between the session's own entries in call order. Every sample comes
 * from Signal generators whose state carries across blocks, ticks and both machines, so the order
 * of Fill calls fixes the whole output.
 */
#include "session.h"

#include <cstdint>
#include <string>
#include <vector>

#include "contract/value_block.h"
#include "message_boxes.h"
#include "platform/auxbus/auxbus.h"
#include "session_host.h"

namespace tickrack::test {

namespace {

// Sizes kTickGain and bounds the tick loop; TickMode and kTickGain are indexed by tick, so ticks
// must stay below this.
constexpr int kTicks = 14;
constexpr int kBlockSizes[] = {256, 1, 77, 255, 111};  // one tick, cut as a host may cut it
// Equals the sum of kBlockSizes, 700, and goes into master_ so the machine's tick length matches
// the frames RunTick actually processes; it must change together with kBlockSizes.
constexpr int kSamplesPerTick = 256 + 1 + 77 + 255 + 111;
// The largest block is 256 frames; mono buffers hold this many floats and stereo ones twice as
// many.
constexpr int kMaxFrames = 256;

// Mostly in place; one tick each with input only, output only and neither.
int TickMode(int tick) {
    // Ticks 5, 8 and 10 each exercise one mode other than in place; every other tick, including
    // both ticks of the second machine, runs in place.
    switch (tick) {
        case 5: return WorkInput;
        case 8: return WorkOutput;
        case 10: return WorkNone;
        default: return WorkInputOutput;
    }
}

// Signal level per tick: full, partial, silent, near silent and clipping stretches.
constexpr float kTickGain[kTicks] = {1, 1, 0.5f, 1.25f, 1, 0, 0, 0.001f, 1, 2, 1, 0.25f, 1, 1};

// A saw wave plus noise, made with integer arithmetic only so that every build produces the
// same floats (about +-26000 at gain 1, on the host's scale of +-32768).
class Signal {
public:
    // The seed starts the generator's state and step sets the phase advance per sample, so each
    // differently seeded Signal yields its own stream.
    Signal(uint32_t seed, int step) : state_(seed), step_(step) {}
    void Fill(float* out, int n, float gain) {
        for (int i = 0; i < n; ++i) {
            // Linear congruential step; unsigned arithmetic wraps modulo 2^32, so the sequence is
            // the same on every build.
            state_ = state_ * 1664525u + 1013904223u;
            // The top 12 bits give 0..4095, centred to -2048..2047.
            const int noise = static_cast<int>(state_ >> 20) - 2048;
            // The phase cycles through 0..19999; with step 331 it runs 331, 662, 993 and so on,
            // wrapping past 19999.
            phase_ = (phase_ + step_) % 20000;
            // The saw term spans -20000..19998 and the noise term -6144..6141. The integer sum is
            // converted to float once and then scaled, so gain 0 gives exact zeros.
            out[i] = static_cast<float>((phase_ - 10000) * 2 + noise * 3) * gain;
        }
    }

private:
    uint32_t state_;
    int step_;
    int phase_ = 0;
};

// An input the session feeds through the host: name finds it again after renames, stereo decides
// how many floats each frame takes, and amplitude is handed to Mix.
struct Input {
    std::string name;
    bool stereo;
    float amplitude;
    Signal signal;
};

// Keeps a null pointer apart from an empty string: null gives null, "" gives ''.
std::string Quoted(const char* text) { return text ? "'" + std::string(text) + "'" : "null"; }

// Each value gets a leading space, so "info" + Row({1, 2}) gives "info 1 2".
std::string Row(std::initializer_list<int64_t> values) {
    std::string s;
    for (int64_t v : values) s += " " + std::to_string(v);
    return s;
}

// Reads globalParameterCount + trackParameterCount rows of the parameter table and attributeCount
// rows of the attribute table, so the descriptor must hold that many entries.
void RecordDescriptor(const MachineInfo& info, Transcript& log) {
    log.Add("info" + Row({info.machineType, info.interfaceVersion, info.flags, info.minTrackCount,
                          info.maxTrackCount, info.globalParameterCount, info.trackParameterCount,
                          info.attributeCount}));
    log.Add("names " + Quoted(info.displayName) + " " + Quoted(info.shortName) + " " +
            Quoted(info.author) + " " + Quoted(info.commandList));
    // Reads the extended record only when the version says it exists, and logs only whether the
    // pointer is set, never its value.
    if (HasExtendedRecord(info.interfaceVersion)) {
        const void* reserved = reinterpret_cast<const MachineInfoExtended&>(info).reservedPointer;
        log.Add(std::string("reserved ") + (reserved ? "set" : "null"));
    }
    for (int i = 0; i < info.globalParameterCount + info.trackParameterCount; ++i) {
        const ParameterInfo& p = *info.parameterTable[i];
        log.Add("parameter " + std::to_string(i) + " " + Quoted(p.name) + " " + Quoted(p.description) +
                Row({p.valueType, p.minValue, p.maxValue, p.noValue, p.flags, p.defaultValue}));
    }
    for (int i = 0; i < info.attributeCount; ++i) {
        const AttributeInfo& a = *info.attributeTable[i];
        log.Add("attribute " + std::to_string(i) + " " + Quoted(a.name) +
                Row({a.minValue, a.maxValue, a.defaultValue}));
    }
}

// Point `step` of `steps` across min..max, both ends included.
int32_t Across(int32_t min, int32_t max, int step, int steps) {
    // Widened to 64 bits so max - min cannot overflow for a full int32 range. Step 0 gives min and
    // step == steps gives max; for example, 0..240 at step 3 of 8 gives 240 * 3 / 8 = 90.
    return static_cast<int32_t>(min + (static_cast<int64_t>(max) - min) * step / steps);
}

// Splits at each newline; null gives no entries, "About..." gives one, and a trailing newline adds
// a final empty entry ("a\n" gives "a" and "").
std::vector<std::string> MenuEntries(const char* commandList) {
    std::vector<std::string> entries;
    if (commandList == nullptr) return entries;
    std::string entry;
    for (const char* c = commandList;; ++c) {
        if (*c == '\n' || *c == '\0') {
            entries.push_back(entry);
            entry.clear();
            if (*c == '\0') break;
        } else {
            entry += *c;
        }
    }
    return entries;
}

class Session {
public:
    // Holds references only; the library must outlive the Session.
    explicit Session(const MachineLibrary& library) : library_(library), info_(library.info()) {}

    Transcript Run() {
        RecordDescriptor(info_, log_);
        std::vector<uint8_t> saved;
        {
            RawMachine machine(library_, &master_, &host_);
            log_.Add("Init null");
            // No data input, so the machine starts fresh rather than from saved bytes.
            machine.Init(nullptr);
            // Comes after Init, because Connect does nothing unless the host already holds an
            // extension.
            Connect({"A", false, 1.0f, Signal(7, 331)});
            // WriteValues always fills maxTrackCount tracks, whatever count is currently set.
            SetTracks(machine, info_.maxTrackCount);
            for (int tick = 0; tick < kTicks; ++tick) {
                // Within each tick, user actions come first, then the value block, then Tick and
                // processing.
                BetweenTicks(machine, tick);
                WriteValues(machine, tick);
                RunTick(machine, tick);
            }
            Commands(machine);
            DescribeSweep(machine);
            saved = Save(machine);
            log_.Add("destroy");
        }
        // The second machine starts with no inputs, while main_ and aux_ keep their state, so its
        // blocks continue those streams.
        inputs_.clear();
        {
            RawMachine machine(library_, &master_, &host_);
            BufferDataInput in(saved);
            log_.Add("Init saved state");
            machine.Init(&in);
            // The reader's position after Init shows how many saved bytes the machine consumed.
            log_.Add("saved bytes read " + std::to_string(in.position()));
            Connect({"A", false, 1.0f, Signal(99, 517)});
            // No WriteValues here: the cleared block makes the restored machine run on its loaded
            // state.
            for (int tick = 0; tick < 2; ++tick) {
                machine.ClearValues();
                RunTick(machine, tick);
            }
            // The second save is only logged, so it can be compared with the first.
            Save(machine);
            log_.Add("destroy");
        }
        // log_ is moved out, so Run is meant to be called once per Session.
        return std::move(log_);
    }

private:
    bool HasExtension() const { return host_.extension() != nullptr; }

    // Logs before AddInput so that any host calls it triggers appear after the entry.
    void Connect(Input input) {
        if (!HasExtension()) return;
        log_.Add("input added " + input.name + (input.stereo ? " stereo" : " mono"));
        host_.AddInput(input.name.c_str(), input.stereo);
        inputs_.push_back(std::move(input));
    }

    // The pointer points into inputs_ and is invalidated by push_back or erase, so callers use it
    // at once.
    Input* FindInput(const std::string& name) {
        for (Input& in : inputs_)
            if (in.name == name) return &in;
        return nullptr;
    }

    // Machines whose maxTrackCount is 0 never receive SetTrackCount.
    void SetTracks(RawMachine& machine, int count) {
        if (info_.maxTrackCount == 0) return;
        log_.Add("SetTrackCount " + std::to_string(count));
        machine.SetTrackCount(count);
    }

    // What a user does between ticks: attributes, track count, the machine's inputs.
    void BetweenTicks(RawMachine& machine, int tick) {
        // Tick 3 only. Attribute i gets step (i * 5 + 2) % 7 of 6: attribute 0 lands at step 2,
        // attribute 1 at step 0 (the minimum), and step 6 gives the maximum.
        if (tick == 3 && info_.attributeCount > 0) {
            for (int i = 0; i < info_.attributeCount; ++i) {
                const AttributeInfo& a = *info_.attributeTable[i];
                machine.attributeValues()[i] = Across(a.minValue, a.maxValue, (i * 5 + 2) % 7, 6);
                log_.Add("attribute " + std::to_string(i) + " = " +
                         std::to_string(machine.attributeValues()[i]));
            }
            log_.Add("AttributesChanged");
            // Notified once, after every attribute value has been written.
            machine.AttributesChanged();
        }
        // Drops to the minimum track count and runs the menu mid-session, before tick 6's values
        // are written.
        if (tick == 6) {
            SetTracks(machine, info_.minTrackCount);
            Commands(machine);
        }
        // The channel is dropped at tick 11, but RunBlock keeps feeding it, so bound machines see
        // a dropped channel mid-run.
        if (tick == 11) {
            log_.Add("auxbus drop channel " + std::to_string(SessionHost::AuxChannel));
            AB_DropChannel(SessionHost::AuxChannel);
        }
        if (tick == 9) SetTracks(machine, info_.maxTrackCount);
        // Input-list changes below happen only for machines that registered an extension.
        if (!HasExtension()) return;
        if (tick == 4) Connect({"B", true, 0.5f, Signal(12345, 97)});
        if (tick == 7 && FindInput("B")) {
            log_.Add("input renamed B B2");
            // Calls slot 5 of the extension object directly with old and new names, then renames
            // the session's own record so later lookups find B2.
            CallSlot<void>(host_.extension(), 5, "B", "B2");
            FindInput("B")->name = "B2";
        }
        if (tick == 9 && FindInput("B2")) {
            log_.Add("input stereo changed B2 mono");
            // Slot 8 with false switches B2 to mono; the local record mirrors it so later blocks
            // fill one float per frame.
            CallSlot<void>(host_.extension(), 8, "B2", false);
            FindInput("B2")->stereo = false;
        }
        if (tick == 12 && FindInput("B2")) {
            log_.Add("input removed B2");
            host_.RemoveInput("B2");
            // Erases by the index derived from the found pointer.
            inputs_.erase(inputs_.begin() + (FindInput("B2") - inputs_.data()));
        }
    }

    // Tick 0 sets every parameter to its default; later ticks mix values across each range
    // (both ends included) with no-value markers.
    void WriteValues(RawMachine& machine, int tick) {
        // Cleared first, then every parameter is written for one track if global or maxTrackCount
        // tracks otherwise. For tick 1, parameter 0, track 0: 5 % 9 % 4 = 1, so a value at step 7
        // of 8 is used (210 for a 0..240 range). For parameter 1: 8 % 9 % 4 = 0, so it gets
        // noValue.
        machine.ClearValues();
        const int globals = info_.globalParameterCount;
        for (int i = 0; i < globals + info_.trackParameterCount; ++i) {
            const ParameterInfo& p = *info_.parameterTable[i];
            const int tracks = i < globals ? 1 : info_.maxTrackCount;
            for (int track = 0; track < tracks; ++track) {
                int32_t value = p.noValue;
                if (tick == 0) {
                    value = p.defaultValue;
                } else if ((tick * 5 + i * 3 + track * 7) % 9 % 4 != 0) {
                    value = Across(p.minValue, p.maxValue, (tick * 7 + i * 11 + track * 3) % 9, 8);
                }
                machine.SetValue(i, value, track);
            }
        }
        // Logged as raw bytes after writing, so the transcript holds exactly what the machine
        // reads at Tick.
        const size_t globalBytes = GlobalBlockSize(info_);
        log_.Add("tick " + std::to_string(tick) + " global values", machine.globalValues(), globalBytes);
        if (info_.maxTrackCount > 0)
            log_.Add("tick " + std::to_string(tick) + " track values", machine.trackValues(),
                     TrackRecordSize(info_) * static_cast<size_t>(info_.maxTrackCount));
    }

    // One Tick, then five blocks whose frames add up to kSamplesPerTick.
    void RunTick(RawMachine& machine, int tick) {
        log_.Add("Tick " + std::to_string(tick));
        machine.Tick();
        int block = 0;
        for (int frames : kBlockSizes) RunBlock(machine, tick, block++, frames);
    }

    void RunBlock(RawMachine& machine, int tick, int block, int frames) {
        const int mode = TickMode(tick);
        const float gain = kTickGain[tick];
        // Stereo output follows the channel mode the host has recorded as announced.
        const bool stereo = host_.announcedMode() == StereoChannels;
        float scratch[2 * kMaxFrames];
        if (HasExtension() && (mode & WorkInput)) {
            for (Input& in : inputs_) {
                if (tick == 10 && in.name == "B2") {
                    host_.Mix(nullptr, frames, in.amplitude);  // this input has nothing
                    continue;
                }
                // A stereo input fills two floats per frame.
                in.signal.Fill(scratch, frames * (in.stereo ? 2 : 1), gain);
                host_.Mix(scratch, frames, in.amplitude);
            }
        }
        // The aux bus carries a signal of its own in every block, for machines bound to it.
        aux_.Fill(scratch, frames, gain);
        // Fed in every block whatever the work mode, and cleared by AB_ClearFeeds after
        // processing, so no block sees an earlier feed.
        AB_Feed(SessionHost::AuxChannel, scratch, frames);
        float mono[kMaxFrames];
        // Advanced in every block, so main_'s position depends only on frame counts, not on modes.
        main_.Fill(mono, frames, gain);
        const std::string label = "tick " + std::to_string(tick) + " block " + std::to_string(block) +
                                  " (" + std::to_string(frames) + " frames, mode " +
                                  std::to_string(mode) + ")";
        if (stereo) {
            float out[2 * kMaxFrames];
            // Prefilled with each slot's own index, so anything the machine leaves unwritten shows
            // up as a recognisable value in the log.
            for (int i = 0; i < 2 * frames; ++i) out[i] = static_cast<float>(i);
            const bool r = machine.ProcessMonoToStereo(mono, out, frames, mode);
            log_.AddFloats(label + " stereo -> " + (r ? "true" : "false"), out, 2 * frames);
        } else {
            // In place: the same buffer is input and output.
            const bool r = machine.Process(mono, frames, mode);
            log_.AddFloats(label + " mono -> " + (r ? "true" : "false"), mono, frames);
        }
        AB_ClearFeeds();
    }

    // Every menu entry in order, then the first again (a report after a reset, say).
    void Commands(RawMachine& machine) {
        // Indices 0..n-1, then 0 again; "About..." yields 0, 0.
        std::vector<int> chosen;
        const std::vector<std::string> entries = MenuEntries(info_.commandList);
        for (size_t i = 0; i < entries.size(); ++i) chosen.push_back(static_cast<int>(i));
        if (!chosen.empty()) chosen.push_back(chosen.front());
        for (int index : chosen) {
            log_.Add("Command " + std::to_string(index) + " '" + entries[index] + "'");
            machine.Command(index);
        }
    }

    // Small ranges value by value, large ones at 17 points plus the default.
    void DescribeSweep(RawMachine& machine) {
        // For each parameter, the difference is taken in 64 bits. CutOff's 0..240 gives all 241
        // values; a wider range gives 17 points, plus the default when it lies in range, even if
        // it repeats a point.
        for (int i = 0; i < info_.globalParameterCount + info_.trackParameterCount; ++i) {
            const ParameterInfo& p = *info_.parameterTable[i];
            std::vector<int32_t> values;
            if (static_cast<int64_t>(p.maxValue) - p.minValue <= 260) {
                for (int32_t v = p.minValue; v <= p.maxValue; ++v) values.push_back(v);
            } else {
                for (int step = 0; step <= 16; ++step)
                    values.push_back(Across(p.minValue, p.maxValue, step, 16));
                if (p.defaultValue >= p.minValue && p.defaultValue <= p.maxValue)
                    values.push_back(p.defaultValue);
            }
            // AddText keeps a null description apart from an empty one.
            for (int32_t v : values)
                log_.AddText("DescribeValue " + std::to_string(i) + " " + std::to_string(v),
                             machine.DescribeValue(i, v));
        }
    }

    // Returns the bytes so Run can hand them to the second machine.
    std::vector<uint8_t> Save(RawMachine& machine) {
        VectorDataOutput out;
        machine.Save(&out);
        log_.Add("Save", out.bytes.data(), out.bytes.size());
        return out.bytes;
    }

    const MachineLibrary& library_;
    const MachineInfo& info_;
    Transcript log_;
    // Built after log_ because it is declared after it, so it receives a live transcript.
    SessionHost host_{log_};
    // Captures message boxes into log_ for the Session's lifetime.
    MessageBoxCapture messageBoxes_{library_, log_};
    // kSamplesPerTick goes in here so the tick length the machine reads matches what RunTick
    // processes.
    MasterInfo master_{0, 0, 44100, kSamplesPerTick};
    std::vector<Input> inputs_;
    // Members, so both streams persist across both machines; different seeds and steps give
    // different streams.
    Signal main_{2024, 211};
    Signal aux_{555, 1201};
};

}  // namespace

Transcript RunSession(const MachineLibrary& library) {
    // The difference in counts is logged as a text entry, so the other transcript compares it too.
    const int changesBefore = MxcsrControlChanges();
    Transcript log = Session(library).Run();
    // Every slot gives the caller's floating-point mode back, in the DLLs as natively.
    log.AddText("slot calls that changed the caller's MXCSR",
                std::to_string(MxcsrControlChanges() - changesBefore).c_str());
    return log;
}

}  // namespace tickrack::test
