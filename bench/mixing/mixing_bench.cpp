// dsplib's routines on 256-frame blocks, and the InputMixer summing 1, 4 and 16 inputs into
// a mono or stereo block, as the host reports them each block.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "contract/input_mixer.h"
#include "platform/dsplib/dsplib.h"
#include "test_signal.h"

namespace {

constexpr int Frames = 256;

std::vector<float> Noise(size_t n) { return tickrack::test::Noise(n, 32768.0f, 12345); }

// One dsplib routine, routine(dst, src), over a block of Frames mono samples; the
// destination holds `dstChannels` x Frames floats.
template <class Routine>
void RunDsp(benchmark::State& state, int dstChannels, Routine routine) {
    auto src = Noise(Frames), dst = Noise(static_cast<size_t>(dstChannels) * Frames);
    for (auto _ : state) {
        routine(dst.data(), src.data());
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * Frames);
}

void BM_DspCopy(benchmark::State& state) {
    RunDsp(state, 1, [](float* dst, const float* src) { DSP_Copy(dst, src, Frames); });
}
void BM_DspCopyAmp(benchmark::State& state) {
    RunDsp(state, 1, [](float* dst, const float* src) { DSP_Copy(dst, src, Frames, 0.5f); });
}
void BM_DspAdd(benchmark::State& state) {
    RunDsp(state, 1, [](float* dst, const float* src) { DSP_Add(dst, src, Frames, 0.5f); });
}
void BM_DspAddM2S(benchmark::State& state) {
    RunDsp(state, 2, [](float* dst, const float* src) { DSP_AddM2S(dst, src, Frames, 0.5f); });
}

// A layer machine that only takes the mixed block.
class Sink final : public tickrack::LayerMachine<Sink, tickrack::InputExtension41, tickrack::OwnMixerForm> {
public:
    void ChannelModeChanged(bool) override {}
    bool LayerProcessMono(float*, int, int) override { return true; }
    bool LayerProcessStereo(float*, int, int) override { return true; }
    void LayerInit(tickrack::DataInput*) override {}
    void LayerSave(tickrack::DataOutput*) override {}
};

class NullHost final : public tickrack::HostCallbacks {};

// Arguments: number of inputs, stereo mix (0/1).
void BM_MixInputs(benchmark::State& state) {
    const int inputs = static_cast<int>(state.range(0));
    const bool stereo = state.range(1) != 0;
    NullHost host;
    auto* machine = new Sink();
    machine->hostCallbacks = &host;
    machine->Init(nullptr);
    for (int i = 0; i < inputs; ++i)  // half the inputs stereo when the mix is stereo
        machine->GetExtension()->InputAdded(("in" + std::to_string(i)).c_str(), stereo && i % 2 == 0);
    const auto mono = Noise(Frames), interleaved = Noise(2 * Frames);
    std::vector<float> out(2 * Frames);
    for (auto _ : state) {
        for (int i = 0; i < inputs; ++i)
            machine->GetExtension()->MixInput(stereo && i % 2 == 0 ? interleaved.data() : mono.data(),
                                              Frames, 0.5f);
        if (stereo)
            machine->ProcessMonoToStereo(nullptr, out.data(), Frames, tickrack::WorkInputOutput);
        else
            machine->Process(out.data(), Frames, tickrack::WorkInputOutput);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * Frames);
    state.SetLabel(stereo ? "stereo mix, frames/s" : "mono mix, frames/s");
    machine->DeletingDestructor(tickrack::DeleteMemoryFlag);
}

}  // namespace

BENCHMARK(BM_DspCopy);
BENCHMARK(BM_DspCopyAmp);
BENCHMARK(BM_DspAdd);
BENCHMARK(BM_DspAddM2S);
BENCHMARK(BM_MixInputs)->ArgsProduct({{1, 4, 16}, {0, 1}});
