#include "orba_machine.h"

#include "contract/entry.h"
#include "contract/host.h"
#include "contract/value_block.h"
#include "orba_texts.h"
#include "platform/msgbox/msgbox.h"

namespace valdre {

namespace {

constexpr int UpdateInterval = 100;      // samples per glide update
constexpr double InertiaScale = 0.1;     // Inertia is in tenths of a tick; scaled in double, kept as float
constexpr float HighPassOffset = 60.0f;  // the high crossover sits 60 units above the low one
constexpr float GainScale = 0.008333334f;  // 1/120: a gain of 120 is unity
constexpr float LargestWholeSamples = 2147483520.0f;  // the largest float below 2^31

// One sample through a channel's pair of filters: low = lp, high = hp, mid = the rest, so with
// equal gains the split leaves the sound as it was.
struct BandGains {
    float high, mid, low;
    float Mix(SplitFilter& highPass, SplitFilter& lowPass, float x) const {
        const float hp = highPass.Process(x);
        const float lp = lowPass.Process(x);
        return (x - hp - lp) * mid + lp * low + hp * high;
    }
};

}  // namespace

OrbaMachine::OrbaMachine()
    : inertia_(static_cast<float>(OrbaParameters[InertiaParameter]->defaultValue * InertiaScale)) {
    globalValues = reinterpret_cast<uint8_t*>(&values_);
    tickrack::FillNoValues(OrbaInfo.info, globalValues, trackValues);
    for (SplitFilter& f : filters_) f.Reset();
}

void OrbaMachine::Tick() {
    // The step count comes from the inertia held before this tick and from samplesPerTick as
    // it is now: trunc(trunc(samplesPerTick * inertia) / 100), in whole samples.
    const float product = static_cast<float>(masterInfo->samplesPerTick) * inertia_;
    const int32_t samples = product <= 0.0f                 ? 0
                            : product <= LargestWholeSamples ? static_cast<int32_t>(product)
                                                             : INT32_MAX;
    for (GlideValue& g : glides_) g.SetStepCount(samples / UpdateInterval);

    static constexpr Glide kGlideOf[ByteParameterCount] = {
        LowCutoffGlide, HighCutoffGlide, LowGainGlide, MidGainGlide, HighGainGlide};
    for (int p = 0; p < ByteParameterCount; ++p)
        if (values_.bytes[p] != OrbaParameters[p]->noValue)
            glides_[kGlideOf[p]].SetTarget(static_cast<float>(values_.bytes[p]));

    const uint16_t inertia = values_.inertia.get();
    if (inertia != OrbaParameters[InertiaParameter]->noValue)
        inertia_ = static_cast<float>(inertia * InertiaScale);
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
    if (!tickrack::IsInputOutputMode(mode)) {
        if (active_) {
            ClearFilters();
            active_ = false;
        }
        return false;
    }
    if (channels == 1)
        EqualiseMono(samples, frames);
    else
        EqualiseStereo(samples, frames);
    active_ = true;
    return true;
}

// The filters are copied into locals for the block so that their states stay in registers
// (the compiler cannot tell that the samples alias nothing of the machine's).
void OrbaMachine::EqualiseMono(float* samples, int count) {
    const BandGains gains{gain_[HighBand], gain_[MidBand], gain_[LowBand]};
    SplitFilter hp = filters_[HighPassLeft], lp = filters_[LowPassLeft];
    for (int i = 0; i < count; ++i) samples[i] = gains.Mix(hp, lp, samples[i]);
    filters_[HighPassLeft] = hp;
    filters_[LowPassLeft] = lp;
}

void OrbaMachine::EqualiseStereo(float* frames, int count) {
    const BandGains gains{gain_[HighBand], gain_[MidBand], gain_[LowBand]};
    SplitFilter hpL = filters_[HighPassLeft], lpL = filters_[LowPassLeft];
    SplitFilter hpR = filters_[HighPassRight], lpR = filters_[LowPassRight];
    for (int i = 0; i < count; ++i) {
        float* frame = frames + 2 * i;
        frame[0] = gains.Mix(hpL, lpL, frame[0]);
        frame[1] = gains.Mix(hpR, lpR, frame[1]);
    }
    filters_[HighPassLeft] = hpL;
    filters_[LowPassLeft] = lpL;
    filters_[HighPassRight] = hpR;
    filters_[LowPassRight] = lpR;
}

void OrbaMachine::ClearFilters() {
    for (SplitFilter& f : filters_) f.Clear();
}

}  // namespace valdre

TR_MACHINE_ENTRY_POINTS(valdre::OrbaInfo.info, valdre::OrbaMachine)
