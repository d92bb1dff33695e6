// The input-mixing layer in both forms, driven the way a host drives it: inputs reported
// through the embedded extension's table positions, the machine's slots 3, 4 and 6 called by
// position, and a recording machine behind slots 19-24.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "contract/input_mixer.h"
#include "contract/input_mixing.h"
#include "machine_library.h"
#include "test_host.h"

using namespace tickrack;
using namespace tickrack::test;

namespace {

// Records what reaches the layer slots.
template <class Extension, class Form>
class Recorder final : public LayerMachine<Recorder<Extension, Form>, Extension, Form> {
public:
    // Keeps every mode the layer reports, in order. Adding a mono input and then a stereo one
    // records {false, true}.
    void ChannelModeChanged(bool stereo) override { modeChanges.push_back(stereo); }
    // Copies the n samples exactly as the layer hands them over, so a test can compare the mixed
    // block the machine worked on. Returning processResult lets a test check that the layer passes
    // the machine's answer back to the host.
    bool LayerProcessMono(float* s, int n, int mode) override {
        monoBlocks.emplace_back(s, s + n);
        modes.push_back(mode);
        return processResult;
    }
    bool LayerProcessStereo(float* s, int n, int mode) override {
        // Stereo blocks are interleaved, so a block of n frames holds 2 * n floats.
        stereoBlocks.emplace_back(s, s + 2 * n);
        modes.push_back(mode);
        return processResult;
    }
    // Counts init calls and reads one byte of its own from saved data. A request made from here
    // comes before any input exists, which lets RequestedStereoAndSavedByte see a mode change with
    // no host call.
    void LayerInit(DataInput* in) override {
        ++layerInits;
        if (in != nullptr) in->Read(&firstOwnByte, 1);
        if (askStereo) static_cast<InputMixer*>(this->mixer)->Request(true);
    }
    // The layer writes this byte after its own, so a saved stream reads {1, 0xAB}.
    void LayerSave(DataOutput* out) override {
        const uint8_t own = 0xAB;
        out->Write(&own, 1);
    }

    std::vector<bool> modeChanges;
    std::vector<std::vector<float>> monoBlocks, stereoBlocks;
    std::vector<int> modes;
    bool processResult = true;
    int layerInits = 0;
    uint8_t firstOwnByte = 0;
    // Static because it must be set before the Rig constructs the machine. The test that sets it
    // clears it straight after construction, so other tests see false.
    static inline bool askStereo = false;
};

using OwnRecorder = Recorder<InputExtension41, OwnMixerForm>;
using ForwardRecorder = Recorder<InputExtension42, ForwardingForm>;

// The host's view of an input extension: calls by table position.
struct ExtensionPort {
    // Null until a Rig finds a registered extension. Every call below goes through the extension's
    // table by position.
    void* ext;
    // Uses extension slots 3, 4, 5, 6 and 8. ObjectLayoutAndRegistration shows that slots 0, 1, 2,
    // 7 and the rest of the table do nothing.
    void Added(const char* name, bool stereo) { CallSlot<void>(ext, 3, name, stereo); }
    void Removed(const char* name) { CallSlot<void>(ext, 4, name); }
    void Renamed(const char* from, const char* to) { CallSlot<void>(ext, 5, from, to); }
    void Mix(const float* s, int n, float a) { CallSlot<void>(ext, 6, s, n, a); }
    void StereoChanged(const char* name, bool stereo) { CallSlot<void>(ext, 8, name, stereo); }
};

// Builds a machine the way a host does: it sets the master and callbacks, calls slot 1 with
// optional saved data, and takes the last extension registered during that call.
template <class M>
struct Rig {
    MasterInfo master = StandardMaster();
    TestHost host;
    // Allocated with new and never deleted directly; the destructor calls slot 0 with
    // DeleteMemoryFlag.
    M* machine = new M();
    // Slots are called on the Machine base, so obj must point at that subobject and not at the
    // derived recorder.
    void* obj = static_cast<Machine*>(machine);
    ExtensionPort port{nullptr};

    explicit Rig(DataInput* saved = nullptr) {
        machine->masterInfo = &master;
        machine->hostCallbacks = &host;
        // masterInfo and hostCallbacks must be set first, because init registers the extension
        // with the host and asks it for the machine handle.
        CallSlot<void>(obj, 1, saved);
        // If init registered nothing, port.ext stays null and port calls must not be made.
        if (!host.registered.empty()) port.ext = host.registered.back();
    }
    ~Rig() { CallSlot<void*>(obj, 0, DeleteMemoryFlag); }
    bool ProcessMono(float* s, int n, int mode = 3) { return CallSlot<bool>(obj, 3, s, n, mode); }
    // Slot 4 takes an input buffer and an output buffer. The layer's stereo path writes the mix to
    // out, so a one-float dummy is enough for the input.
    bool ProcessStereo(float* out, int n, int mode = 3) {
        float unused[1] = {};
        return CallSlot<bool>(obj, 4, unused, out, n, mode);
    }
};

// Distinct values per input show any wrong pairing of samples. For example, Ramp(3, 100, 7.25)
// gives {100, 107.25, 114.5}.
std::vector<float> Ramp(int n, float start, float step) {
    std::vector<float> v(n);
    for (int i = 0; i < n; ++i) v[i] = start + step * i;
    return v;
}

}  // namespace

TEST(InputMixingLayer, ObjectLayoutAndRegistration) {
    Rig<OwnRecorder> rig;
    void* obj = rig.obj;
    ASSERT_EQ(rig.host.registered.size(), 1u);
    void* ext = rig.host.registered[0];
    // The extension is embedded in the machine object, not allocated on its own, so the registered
    // pointer equals the address of word 7.
    EXPECT_EQ(ext, static_cast<void*>(&ObjectWord(obj, 7))) << "extension at words 7-8";
    EXPECT_EQ(CallSlot<InputExtension*>(obj, 19), ext) << "slot 19 returns it";
    // The extension, the mixer and the owner point at each other. The mixer pointer sits at word 6
    // of the machine and at word 1 of the extension.
    EXPECT_EQ(ObjectWord(obj, 6), ObjectWord(ext, 1)) << "the extension's second word is the mixer";
    EXPECT_EQ(ObjectWord(ObjectWord(obj, 6), 1), obj) << "the mixer's second word is the owner";
    EXPECT_EQ(rig.host.handleRequests, 1);
    EXPECT_EQ(rig.machine->layerInits, 1);
    EXPECT_TRUE(rig.host.mixingHelperRequests.empty()) << "the own-mixer form asks the host for nothing";

    // Slots 0, 1, 2, 7 (and 9 in the 42-slot table) answer without effect.
    EXPECT_EQ(CallSlot<int>(ext, 0, 5), 0);
    // Slot 1 answers false for any argument.
    EXPECT_FALSE(CallSlot<bool>(ext, 1, 5));
    CallSlot<void>(ext, 2, 1, 2);
    CallSlot<void>(ext, 7, 1, 2, 3);
    // Walks the rest of the 41-slot table with no arguments; none of these slots may reach the
    // host.
    for (int slot = 9; slot < 41; ++slot) CallSlot<void>(ext, slot);
    EXPECT_TRUE(rig.host.channelModes.empty());
}

// Checks the rule that the first counted input is assigned and every later one is added. Stereo
// into mono adds the two channels and then scales; mono into stereo scales once and copies to both
// channels.
TEST(InputMixingLayer, MixingLaw) {
    struct Input { bool stereo; float amplitude; bool null; };
    struct Case { const char* name; bool mixStereo; std::vector<Input> inputs; };
    const std::vector<Case> cases = {
        {"one mono into mono", false, {{false, 0.5f, false}}},
        {"two monos into mono", false, {{false, 0.25f, false}, {false, 3.0f, false}}},
        {"stereo folds into mono as the sum of its channels", false, {{true, 0.5f, false}}},
        {"mono then stereo into mono", false, {{false, 1.0f, false}, {true, 0.75f, false}}},
        {"stereo into stereo", true, {{true, 0.5f, false}, {true, 2.0f, false}}},
        {"mono first into stereo", true, {{false, 0.3f, false}, {true, 1.0f, false}}},
        {"mono later into stereo", true, {{true, 1.0f, false}, {false, 0.7f, false}}},
        {"null samples advance without counting", false,
         {{false, 1.0f, true}, {false, 0.5f, false}, {false, 2.0f, false}}},
    };
    const int n = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig<OwnRecorder> rig;
        std::vector<std::string> names;
        for (size_t i = 0; i < c.inputs.size(); ++i) {
            names.push_back("in" + std::to_string(i));
            // Each Added tells the layer whether that input is stereo. Any stereo input makes the
            // mix stereo unless the machine asks for mono.
            rig.port.Added(names.back().c_str(), c.inputs[i].stereo);
        }
        // Stereo inputs make the mix stereo; a machine's request for mono folds them instead.
        if (!c.mixStereo) static_cast<InputMixer*>(rig.machine->mixer)->Request(false);
        // mixMode reads 1 for mono and 2 for stereo.
        ASSERT_EQ(static_cast<InputMixer*>(rig.machine->mixer)->mixMode(), c.mixStereo ? 2 : 1);
        const int width = c.mixStereo ? 2 : 1;
        std::vector<float> expected(n * width, 0.0f);
        bool first = true;
        std::vector<std::vector<float>> blocks;
        for (size_t k = 0; k < c.inputs.size(); ++k) {
            const Input& in = c.inputs[k];
            // Input k starts at 100 * (k + 1), so inputs never share values. A stereo input's
            // block is twice as long.
            blocks.push_back(Ramp(n * (in.stereo ? 2 : 1), 100.0f * (k + 1), 7.25f));
            const std::vector<float>& s = blocks.back();
            rig.port.Mix(in.null ? nullptr : s.data(), n, in.amplitude);
            // A null input moves the layer on to the next position but leaves first set, so the
            // next real input is still assigned, not added.
            if (in.null) continue;
            for (int i = 0; i < n; ++i) {
                const float a = in.amplitude;
                if (!c.mixStereo) {
                    // For "stereo folds into mono", s[0] = 100 and s[1] = 107.25 with a = 0.5 give
                    // (100 + 107.25) * 0.5 = 103.625.
                    const float v = in.stereo ? (s[2 * i] + s[2 * i + 1]) * a : s[i] * a;
                    expected[i] = first ? v : expected[i] + v;
                } else {
                    const float l = (in.stereo ? s[2 * i] : s[i]) * a;
                    const float r = (in.stereo ? s[2 * i + 1] : s[i]) * a;
                    expected[2 * i] = first ? l : expected[2 * i] + l;
                    expected[2 * i + 1] = first ? r : expected[2 * i + 1] + r;
                }
            }
            first = false;
        }
        // Filled with -1 so that any sample the layer fails to overwrite shows in the comparison.
        std::vector<float> buffer(n * width, -1.0f);
        // The default mode 3 copies the mix into the host's buffer before the machine sees it.
        EXPECT_TRUE(c.mixStereo ? rig.ProcessStereo(buffer.data(), n) : rig.ProcessMono(buffer.data(), n));
        EXPECT_EQ(buffer, expected);
        const auto& got = c.mixStereo ? rig.machine->stereoBlocks : rig.machine->monoBlocks;
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], expected) << "the machine works on the mix";
    }
}

TEST(InputMixingLayer, BlockStateResetsAndPassThrough) {
    Rig<OwnRecorder> rig;
    rig.port.Added("a", false);
    rig.port.Added("b", false);
    const float one[3] = {1, 2, 3}, two[3] = {10, 20, 30};
    float buf[3] = {5, 5, 5};

    // After Process the next block starts again at the first input.
    rig.port.Mix(one, 3, 1.0f);
    // Inputs a and b: {1,2,3} + {10,20,30} = {11,22,33}.
    rig.port.Mix(two, 3, 1.0f);
    rig.ProcessMono(buf, 3);
    EXPECT_EQ(std::vector<float>(buf, buf + 3), (std::vector<float>{11, 22, 33}));
    // The process call ended the block, so this Mix counts as input a again and is assigned:
    // {10,20,30} * 2 = {20,40,60}, not added to the last block.
    rig.port.Mix(two, 3, 2.0f);
    rig.ProcessMono(buf, 3);
    EXPECT_EQ(std::vector<float>(buf, buf + 3), (std::vector<float>{20, 40, 60}));

    // A block with nothing mixed reaches the machine as the host left it.
    float untouched[3] = {7, 8, 9};
    // Nothing was mixed since the last process call, so the layer leaves the buffer alone.
    rig.ProcessMono(untouched, 3);
    EXPECT_EQ(rig.machine->monoBlocks.back(), (std::vector<float>{7, 8, 9}));

    // Without WorkInput the mix is not copied in, and the machine's result is passed back.
    rig.port.Mix(one, 3, 1.0f);
    rig.machine->processResult = false;
    float out[3] = {0, 0, 0};
    // In WorkOutput mode, out keeps its zeros, and the machine's false comes back unchanged.
    EXPECT_FALSE(rig.ProcessMono(out, 3, WorkOutput));
    EXPECT_EQ(std::vector<float>(out, out + 3), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(rig.machine->modes.back(), WorkOutput);

    // A list change mid-block resets the block: the next input counts as first again.
    rig.machine->processResult = true;
    rig.port.Mix(two, 3, 1.0f);
    // This Added happens between two Mix calls, so the second Mix is assigned and gives {1,2,3},
    // not {11,22,33}.
    rig.port.Added("c", false);
    rig.port.Mix(one, 3, 1.0f);
    rig.ProcessMono(buf, 3);
    EXPECT_EQ(std::vector<float>(buf, buf + 3), (std::vector<float>{1, 2, 3}));
}

TEST(InputMixingLayer, InputListEdgeCases) {
    Rig<OwnRecorder> rig;
    auto& modes = rig.host.channelModes;
    // Duplicate names are accepted. Each Added reports the machine handle and the mode to the
    // host, 1 for mono and 2 for stereo.
    rig.port.Added("x", false);
    rig.port.Added("x", true);
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes.back(), (std::pair<void*, int>{rig.host.machineHandle, 2}));
    EXPECT_EQ(rig.machine->modeChanges, (std::vector<bool>{false, true}));

    // Of two inputs with one name, only the first changes.
    rig.port.StereoChanged("x", true);  // first "x" becomes stereo
    rig.port.Removed("x");              // removes that first one; the stereo one remains
    EXPECT_EQ(modes.back().second, 2);
    rig.port.StereoChanged("x", false); // the remaining one goes mono
    EXPECT_EQ(modes.back().second, 1);

    // Renaming makes no host call and no mode change; names match case-sensitively and by length.
    const size_t calls = modes.size();
    // Only the exact name "x" is renamed; "Y" differs in case and "yy" in length, so those two
    // calls match nothing.
    rig.port.Renamed("x", "y");
    rig.port.Renamed("Y", "z");
    rig.port.Renamed("yy", "z");
    EXPECT_EQ(modes.size(), calls);
    rig.port.Removed("x");
    EXPECT_EQ(modes.size(), calls) << "no input is called x any more";
    // Removing y leaves only the mono input, so the host is called once more.
    rig.port.Removed("y");
    EXPECT_EQ(modes.size(), calls + 1);

    // Null and empty names do not crash; an empty new name leaves an empty name.
    rig.port.Added(nullptr, true);
    rig.port.Removed(nullptr);
    rig.port.Renamed(nullptr, "a");
    rig.port.StereoChanged(nullptr, true);
    EXPECT_EQ(modes.size(), calls + 1);
    // q is mono, which adds a host call (calls + 2). Renaming it to null leaves an empty name, ""
    // then matches it, and removing r adds the third call.
    rig.port.Added("q", false);
    rig.port.Renamed("q", nullptr);
    rig.port.Renamed("", "r");
    rig.port.Removed("r");
    EXPECT_EQ(modes.size(), calls + 3);
}

TEST(InputMixingLayer, RequestedStereoAndSavedByte) {
    // Set before construction, because the request is made inside LayerInit, which runs in the Rig
    // constructor.
    OwnRecorder::askStereo = true;
    // The first byte belongs to the mixer; the second is the machine's own.
    BufferDataInput saved({1, 0x5A});
    Rig<OwnRecorder> rig(&saved);
    OwnRecorder::askStereo = false;
    EXPECT_EQ(rig.machine->firstOwnByte, 0x5A) << "Init skips the mixer's byte before LayerInit";
    EXPECT_EQ(rig.machine->modeChanges, (std::vector<bool>{true}));
    EXPECT_TRUE(rig.host.channelModes.empty()) << "a request makes no host call";

    rig.port.Added("mono", false);
    // Once stereo is requested, a mono input is still reported to the host as mode 2.
    EXPECT_EQ(rig.host.channelModes.back().second, 2) << "requested stereo holds with mono inputs";
    const float s[2] = {3, 4};
    rig.port.Mix(s, 2, 1.0f);
    float out[4] = {};
    rig.ProcessStereo(out, 2);
    // The mono input is copied to both channels: {3, 4} becomes {3, 3, 4, 4}.
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{3, 3, 4, 4}));

    VectorDataOutput data;
    // Slot 6 saves the mixer's byte before calling LayerSave.
    CallSlot<void>(rig.obj, 6, static_cast<DataOutput*>(&data));
    EXPECT_EQ(data.bytes, (std::vector<uint8_t>{1, 0xAB}));
}

TEST(InputMixingLayer, SurplusInputsAndLongBlocksStayInsideTheBuffer) {
    Rig<OwnRecorder> rig;
    rig.port.Added("only", true);  // a stereo mix
    std::vector<float> big(2 * 1000, 1.0f);
    // Each source block holds 1000 frames but only 256 are processed, so the layer must read just
    // the frames of the block it is given.
    for (int i = 0; i < 4; ++i) rig.port.Mix(big.data(), 1000, 1.0f);  // three beyond the list
    std::vector<float> out(2 * 256, 0.0f);
    rig.ProcessStereo(out.data(), 256);
    // First input stereo (1 each), then three surplus inputs mixed as mono into both channels.
    EXPECT_EQ(out, std::vector<float>(512, 4.0f));
}

namespace {

// A host mixing object that records each forwarded call.
class FakeMixingHelper final : public MixingHelper {
public:
    explicit FakeMixingHelper(std::vector<std::string>& log) : log_(log) {}
    // Logs the flags and frees itself. The log ends with "delete 1", so slot 0 passes its flag on.
    void* DeletingDestructor(unsigned flags) override {
        log_.push_back("delete " + std::to_string(flags));
        delete this;  // the layer ignores the result
        return nullptr;
    }
    void InputAdded(const char* n, bool s) override { Log("added", n, s); }
    void InputRemoved(const char* n) override { Log("removed", n); }
    void InputRenamed(const char* a, const char* b) override { Log("renamed", a, b); }
    void InputStereoChanged(const char* n, bool s) override { Log("stereo", n, s); }
    void MixInput(const float* s, int n, float a) override {
        // Logs only the first sample; std::to_string prints six decimals, so 2.5 appears as
        // "2.500000".
        log_.push_back("mix " + std::to_string(s[0]) + " " + std::to_string(n) + " " + std::to_string(a));
    }
    bool Process(float* s, int n, int m) override {
        log_.push_back("process " + std::to_string(s[0]) + " " + std::to_string(n) + " " + std::to_string(m));
        return true;
    }
    bool ProcessMonoToStereo(float* in, float* out, int n, int m) override {
        log_.push_back("stereo-process " + std::to_string(in[0]) + " " + std::to_string(out[0]) + " " +
                       std::to_string(n) + " " + std::to_string(m));
        // Returns false so the test can see slot 4 pass the helper's answer back.
        return false;
    }
    // Logs whether the layer set owner before calling Init, then calls LayerInit itself, which is
    // how layerInits reaches 1 in the forwarding form.
    void Init(DataInput* in) override {
        log_.push_back(std::string("init ") + (in ? "data" : "null") +
                       (owner != nullptr ? " owner-set" : " no-owner"));
        owner->LayerInit(in);
    }
    void Save(DataOutput* out) override { log_.push_back(std::string("save ") + (out ? "data" : "null")); }

private:
    void Log(const char* what, const char* a, bool s) { log_.push_back(std::string(what) + " " + a + " " + (s ? "1" : "0")); }
    // Removed uses the default b, so its entry ends in a space: "removed b ".
    void Log(const char* what, const char* a, const char* b = "") { log_.push_back(std::string(what) + " " + a + " " + b); }
    std::vector<std::string>& log_;
};

}  // namespace

TEST(InputMixingLayer, ForwardingFormPassesEverySlotOn) {
    std::vector<std::string> log;
    MasterInfo master = StandardMaster();
    TestHost host;
    // The host creates a helper only when the forwarding form asks for one during init.
    host.mixingHelperFactory = [&log] { return new FakeMixingHelper(log); };
    auto* machine = new ForwardRecorder();
    void* obj = static_cast<Machine*>(machine);
    machine->masterInfo = &master;
    machine->hostCallbacks = &host;
    // A single saved byte; the helper receives the stream, as "init data" shows.
    BufferDataInput saved({1});
    CallSlot<void>(obj, 1, static_cast<DataInput*>(&saved));
    // Exactly one helper request, made with (-1, -1).
    ASSERT_EQ(host.mixingHelperRequests, (std::vector<std::pair<int, int>>{{-1, -1}}));
    ASSERT_EQ(host.registered.size(), 1u);
    EXPECT_EQ(machine->layerInits, 1);

    ExtensionPort port{host.registered[0]};
    // Only the 42-slot table has a slot 9; here it answers false.
    EXPECT_FALSE(CallSlot<bool>(port.ext, 9, 1, 2, 3)) << "the 42-slot table has slot 9";
    for (int slot = 10; slot < 42; ++slot) CallSlot<void>(port.ext, slot);
    port.Added("a", true);
    port.Removed("b");
    port.Renamed("c", "d");
    const float s[2] = {2.5f, 0};
    port.Mix(s, 2, 0.5f);
    port.StereoChanged("e", false);
    float mono[2] = {1.5f, 0}, stereo[4] = {4.5f, 0, 0, 0};
    // Slot 3 goes to Process with the host's buffer, count and mode unchanged, and its true comes
    // back.
    EXPECT_TRUE(CallSlot<bool>(obj, 3, mono, 2, 3));
    // Slot 4 passes both buffers to ProcessMonoToStereo, and the helper's false comes back.
    EXPECT_FALSE(CallSlot<bool>(obj, 4, mono, stereo, 2, 1));
    VectorDataOutput out;
    CallSlot<void>(obj, 6, static_cast<DataOutput*>(&out));
    CallSlot<void*>(obj, 0, DeleteMemoryFlag);

    // The log order is the call order, and every call reaches the helper exactly once with its
    // arguments unchanged.
    EXPECT_EQ(log, (std::vector<std::string>{
                       "init data owner-set", "added a 1", "removed b ", "renamed c d",
                       "mix 2.500000 2 0.500000", "stereo e 0", "process 1.500000 2 3",
                       "stereo-process 1.500000 4.500000 2 1", "save data", "delete 1"}));
}
