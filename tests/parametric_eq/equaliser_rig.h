// A Corvane equaliser (Parametric EQ or EQ-7) hosted on a real InputMixer with one input
// connected, and the checks both suites make of it: blocks through the layer compared bit for
// bit with reference sections, the work modes that leave the sections alone, and the layer's
// words. Each suite derives its own rig that writes its parameters and keeps its reference.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "float_bits.h"
#include "layer_host.h"
#include "machine_library.h"
#include "message_box_capture.h"
#include "object_checks.h"
#include "test_host.h"
#include "test_signal.h"
#include "tests/parametric_eq/biquad_reference.h"

namespace tickrack::test {

// Random settings for the equalisers: a range's ends a quarter of the time each (designs that
// the float coefficients make unstable sit at the ends), otherwise uniform between them.
class EdgeDraws {
public:
    explicit EdgeDraws(uint32_t seed) : random_(seed) {}

    int32_t Between(int32_t lo, int32_t hi) {
        switch (random_() % 4) {
        case 0: return lo;
        case 1: return hi;
        default: return std::uniform_int_distribution<int32_t>(lo, hi)(random_);
        }
    }

private:
    std::mt19937 random_;
};

// What follows a burst: the loudest output sample from the burst to the middle of the silence
// after it, and the loudest of the silence's last 2048 frames.
struct BurstTail {
    double before = 0.0, last = 0.0;
    bool finite = true;
};

struct EqualiserRig {
    MasterInfo master = StandardMaster();
    LayerHost host;
    RawMachine machine;
    int channels;

    EqualiserRig(const MachineLibrary& library, int channels_)
        : machine(library, &master, &host), channels(channels_) {
        machine.Init(nullptr);
        host.AddInput("in", channels == 2);
    }

    // One block through the layer: the input mixed at amplitude 1, then processed in mode 3.
    std::vector<float> Block(const std::vector<float>& in) {
        const int frames = static_cast<int>(in.size()) / channels;
        host.Mix(in.data(), frames, 1.0f);
        std::vector<float> out(in.size(), -1.0f);
        float unused[256] = {};
        EXPECT_TRUE(channels == 2 ? machine.ProcessMonoToStereo(unused, out.data(), frames, WorkInputOutput)
                                  : machine.Process(out.data(), frames, WorkInputOutput));
        return out;
    }

    // Noise (seeds `seed`, `seed` + 1, ...) through the machine and through `reference`, which
    // filters (samples, frames, channels) in place, one block of each size in turn: the
    // outputs must be identical. Returns the next unused seed.
    template <class Reference>
    uint32_t ExpectSameAs(Reference&& reference, uint32_t seed, std::initializer_list<int> blocks) {
        for (int frames : blocks) {
            const std::vector<float> in = Noise(static_cast<size_t>(frames * channels), 32768.0f, seed++);
            const std::vector<float> out = Block(in);
            std::vector<float> expected = in;
            reference(expected.data(), frames, channels);
            for (size_t i = 0; i < in.size(); ++i) {
                if (!SameBits(out[i], expected[i])) {
                    ADD_FAILURE() << "sample " << i << " of a block of " << frames << ": " << out[i] << " vs "
                                  << expected[i];
                    return seed;
                }
            }
        }
        return seed;
    }

    // Outside mode 3 the section work (LayerProcessMono, slot 21; LayerProcessStereo, slot
    // 22) returns false and leaves the block alone, and so does the layer's Process. The
    // caller's next ExpectSameAs shows that no history moved.
    void ExpectOtherModesLeaveTheBlockAlone() {
        void* obj = machine.object();
        for (int mode : {WorkNone, WorkInput, WorkOutput}) {
            SCOPED_TRACE(mode);
            std::vector<float> block = Noise(64, 32768.0f, 77 + static_cast<uint32_t>(mode));
            const std::vector<float> before = block;
            EXPECT_FALSE(CallSlot<bool>(obj, 21, block.data(), 32, mode)) << "LayerProcessMono";
            EXPECT_FALSE(CallSlot<bool>(obj, 22, block.data(), 32, mode)) << "LayerProcessStereo";
            EXPECT_EQ(block, before);
            host.Mix(block.data(), 32, 1.0f);
            EXPECT_FALSE(machine.Process(block.data(), 32, mode)) << "through the layer";
        }
    }

    // A noise burst of 256 frames (from `seed`), then `silence` frames of silence, all through
    // the machine.
    BurstTail BurstThenSilence(int silence, uint32_t seed) {
        BurstTail tail;
        auto note = [&](const std::vector<float>& out, bool last) {
            for (float y : out) {
                tail.finite = tail.finite && std::isfinite(y);
                double& peak = last ? tail.last : tail.before;
                peak = std::max(peak, static_cast<double>(std::fabs(y)));
            }
        };
        note(Block(Noise(static_cast<size_t>(256 * channels), 32768.0f, seed)), false);
        const std::vector<float> quiet(static_cast<size_t>(256 * channels), 0.0f);
        for (int at = 0; at < silence; at += 256) {
            const std::vector<float> out = Block(quiet);
            if (at < silence / 2) note(out, false);
            if (at >= silence - 2048) note(out, true);
        }
        return tail;
    }

    // A stable cascade may still swell for a while after a burst (two nearly equal poles rise
    // like n r^n; a slow mode needs a quarter of its period to swing out), so the last stretch
    // of a second's silence may exceed what came before by a small factor. A pole outside the
    // unit circle grows exponentially and soon passes any fixed factor.
    void ExpectTailDoesNotRunAway(uint32_t seed) {
        const BurstTail tail = BurstThenSilence(44100, seed);
        EXPECT_TRUE(tail.finite);
        EXPECT_LE(tail.last, 16.0 * tail.before);
    }

    // The layer's words and its 42-slot extension table; Save writes the mixing object's one
    // byte and nothing of the machine's own.
    void ExpectLayerWordsAndSave() {
        void* obj = machine.object();
        ExpectRegisteredExtension(obj, host);
        void* ext = host.extension();
        EXPECT_FALSE(CallSlot<bool>(ext, 9, 1, 2, 3)) << "the 42-slot table has slot 9";
        CallSlot<void>(ext, 41);
        VectorDataOutput saved;
        machine.Save(&saved);
        EXPECT_EQ(saved.bytes, std::vector<uint8_t>{1}) << "only the mixing object's byte";
    }

    // Whatever the menu entry, the machine shows `text` in a message box captioned
    // "About..." with MB_OK | MB_ICONINFORMATION (0x40) and no owner window.
    void ExpectAboutBoxOnEveryEntry(const std::string& text) {
        MessageBoxCapture capture;
        machine.Command(0);
        machine.Command(3);
        const ShownBox about{nullptr, text, "About...", 0x40};
        EXPECT_EQ(capture.boxes, (std::vector<ShownBox>{about, about}));
    }
};

}  // namespace tickrack::test
