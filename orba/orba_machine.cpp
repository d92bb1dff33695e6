#include "orba_machine.h"

#include "contract/entry.h"
#include "contract/host.h"
#include "orba_texts.h"
#include "platform/msgbox/msgbox.h"

namespace valdre {

namespace {

constexpr int UpdateInterval = 100;      // samples per glide update
constexpr float InertiaScale = 0.1f;     // Inertia is in tenths of a tick
constexpr float HighPassOffset = 60.0f;  // the high crossover sits 60 units above the low one
constexpr float GainScale = 0.008333334f;  // 1/120: a gain of 120 is unity

}  // namespace

OrbaMachine::OrbaMachine()
    : inertia_(static_cast<float>(OrbaParameters[InertiaParameter]->defaultValue) * InertiaScale) {
    globalValues = reinterpret_cast<uint8_t*>(&values_);
    for (int p = 0; p < ByteParameterCount; ++p)
        values_.bytes[p] = static_cast<uint8_t>(OrbaParameters[p]->noValue);
    values_.inertia.set(static_cast<uint16_t>(OrbaParameters[InertiaParameter]->noValue));
    for (SplitFilter& f : filters_) f.Reset();
}

void OrbaMachine::Tick() {
    // The step count comes from the inertia held before this tick and from samplesPerTick as
    // it is now: trunc(trunc(samplesPerTick * inertia) / 100), in whole samples.
    const float product = static_cast<float>(masterInfo->samplesPerTick) * inertia_;
    const int32_t samples = product <= 0.0f ? 0
                            : product < 2147483520.0f ? static_cast<int32_t>(product)
                                                      : INT32_MAX;
    for (GlideValue& g : glides_) g.SetStepCount(samples / UpdateInterval);

    static constexpr Glide kGlideOf[ByteParameterCount] = {
        LowCutoffGlide, HighCutoffGlide, LowGainGlide, MidGainGlide, HighGainGlide};
    for (int p = 0; p < ByteParameterCount; ++p)
        if (values_.bytes[p] != OrbaParameters[p]->noValue)
            glides_[kGlideOf[p]].SetTarget(static_cast<float>(values_.bytes[p]));

    const uint16_t inertia = values_.inertia.get();
    if (inertia != OrbaParameters[InertiaParameter]->noValue)
        inertia_ = static_cast<float>(inertia) * InertiaScale;
}

void OrbaMachine::Command(int) {
    MessageBoxA(nullptr, AboutText, AboutCaption, MB_OK);
}

const char* OrbaMachine::DescribeValue(int index, int value) {
    return DescribeOrbaValue(index, value);
}

void OrbaMachine::ChannelModeChanged(bool) { ClearFilters(); }

bool OrbaMachine::LayerProcessMono(float* samples, int count, int mode) {
    return Work(samples, count, mode, 1);
}

bool OrbaMachine::LayerProcessStereo(float* frames, int count, int mode) {
    return Work(frames, count, mode, 2);
}

void OrbaMachine::LayerInit(tickrack::DataInput*) {
    active_ = true;
    sampleCounter_ = 0;
    if (hostCallbacks != nullptr) hostCallbacks->QueryValue(0);
    for (SplitFilter& f : filters_) f.Reset();
}

void OrbaMachine::LayerSave(tickrack::DataOutput*) {}

void OrbaMachine::AdvanceGlides(int samples) {
    static constexpr Glide kGainGlide[BandCount] = {HighGainGlide, MidGainGlide, LowGainGlide};
    sampleCounter_ += samples;
    while (sampleCounter_ > UpdateInterval) {
        const float lowCut = glides_[LowCutoffGlide].Step();
        const float highCut = glides_[HighCutoffGlide].Step() + HighPassOffset;
        for (int f = 0; f < FilterCount; ++f) {
            const bool highPass = f == HighPassLeft || f == HighPassRight;
            filters_[f].SetCutoff(highPass, highPass ? highCut : lowCut);
        }
        for (int band = 0; band < BandCount; ++band)
            gain_[band] = glides_[kGainGlide[band]].Step() * GainScale;
        sampleCounter_ -= UpdateInterval;
    }
}

bool OrbaMachine::Work(float* samples, int frames, int mode, int channels) {
    AdvanceGlides(frames);  // the glides run whatever the mode
    if ((mode & tickrack::WorkInputOutput) != tickrack::WorkInputOutput) {
        if (active_) {
            ClearFilters();
            active_ = false;
        }
        return false;
    }
    if (channels == 1)
        Equalise<1>(samples, frames);
    else
        Equalise<2>(samples, frames);
    active_ = true;
    return true;
}

// low = lp, high = hp, mid = the rest: with equal gains the split leaves the sound as it was.
template <int Channels>
void OrbaMachine::Equalise(float* samples, int frames) {
    static constexpr Filter kHighPass[2] = {HighPassLeft, HighPassRight};
    static constexpr Filter kLowPass[2] = {LowPassLeft, LowPassRight};
    // Local copies keep the filter states in registers: the block may alias nothing of ours,
    // but the compiler cannot know that.
    SplitFilter hp[Channels], lp[Channels];
    for (int c = 0; c < Channels; ++c) {
        hp[c] = filters_[kHighPass[c]];
        lp[c] = filters_[kLowPass[c]];
    }
    const float high = gain_[HighBand], mid = gain_[MidBand], low = gain_[LowBand];
    for (int i = 0; i < frames; ++i) {
        float* frame = samples + i * Channels;
        for (int c = 0; c < Channels; ++c) {
            const float x = frame[c];
            const float h = hp[c].Process(x);
            const float l = lp[c].Process(x);
            frame[c] = (x - h - l) * mid + l * low + h * high;
        }
    }
    for (int c = 0; c < Channels; ++c) {
        filters_[kHighPass[c]] = hp[c];
        filters_[kLowPass[c]] = lp[c];
    }
}

void OrbaMachine::ClearFilters() {
    for (SplitFilter& f : filters_) f.Clear();
}

}  // namespace valdre

TR_MACHINE_ENTRY_POINTS(valdre::OrbaInfo.info, valdre::OrbaMachine)
