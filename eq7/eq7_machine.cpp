/*
 * Implements the equaliser as a chain of seven biquad sections, one per band, run in place over
 * mono or stereo layer buffers. The host writes raw gains into values_ and shapes into attributes_
 * through the pointers set in the constructor. Tick turns each new raw gain into dB and redesigns
 * that band; AttributesChanged redesigns every band. The constructor sets up both blocks and
 * designs every band once, so the chain can run before the first Tick.
 */
#include "eq7_machine.h"

#include <cstdio>

#include "contract/entry.h"
#include "contract/value_block.h"
#include "platform/msgbox/msgbox.h"

namespace corvane {
namespace {

enum class Shape { LowShelf, Peak, HighShelf };

// Band i takes its gain from parameter i and its shape from attribute i. Band 1 sits at
// 125 Hz although its parameter reads "160 Hz".
struct BandLayout {
    Shape shape;
    double frequency;  // Hz
};
constexpr BandLayout kBands[Eq7BandCount] = {
    {Shape::LowShelf, 63.0}, {Shape::Peak, 125.0},  {Shape::Peak, 400.0},      {Shape::Peak, 1000.0},
    {Shape::Peak, 2500.0},   {Shape::Peak, 6300.0}, {Shape::HighShelf, 16000.0},
};

// Raw 0..65534 onto -36..+36 dB in a straight line; 32767 is exactly 0 dB.
constexpr double MaxGainDb = 36.0;
constexpr double MinGainDb = -36.0;
constexpr double InverseRawRange = 0.000015259254737998596;  // 1 / 65534

// Raw 32767 gives 72 * 32767 / 65534 - 36 = 0 dB. Raw 0 gives -36 dB and raw 65534 gives +36 dB.
double GainDb(int raw) { return (MaxGainDb - MinGainDb) * raw * InverseRawRange + MinGainDb; }

// A rolloff attribute of 10 gives the steepest shelf (slope 1), 10000 slope 0.001.
double ShelfSlope(int32_t rolloff) { return 10.0 / rolloff; }

// Shared by every EQ-7 of the library; valid until the next DescribeValue.
char describeBuffer[32];

constexpr char kAboutText[] =
    "Corvane EQ-7 v1.0\n"
    "\n"
    "Compiled 10/9/2000\n"
    "\n"
    "Send any feedback, suggestions\n"
    "comments, music, bug reports etc. to:\n"
    "fennick@corvane.example\n"
    "\n"
    "For more of my machines visit:\n"
    "http://corvane.example/machines";

}  // namespace

Eq7Machine::Eq7Machine() {
    // The host writes values and attributes straight into this object's own storage through these
    // inherited pointers.
    globalValues = reinterpret_cast<uint8_t*>(&values_);
    attributeValues = attributes_;
    tickrack::FillNoValues(Eq7Info.info, globalValues, trackValues);
    tickrack::SetDefaultAttributes(Eq7Info.info, attributes_);
    for (int band = 0; band < Eq7BandCount; ++band) {
        // cascade_ points into bands_, so redesigning a section in place changes what the chain
        // processes without relinking.
        cascade_[band] = &bands_[band];
        DesignBand(band);
    }
}

void Eq7Machine::DesignBand(int band) {
    const BandLayout& layout = kBands[band];
    BiquadSection& section = bands_[band];
    switch (layout.shape) {
    case Shape::LowShelf:
        section.DesignLowShelf(gains_[band], layout.frequency, ShelfSlope(attributes_[band]));
        break;
    case Shape::Peak:
        // A peak takes its attribute directly as a bandwidth in Hz, while the shelves convert
        // theirs into a slope.
        section.DesignPeak(gains_[band], layout.frequency, attributes_[band]);
        break;
    case Shape::HighShelf:
        section.DesignHighShelf(gains_[band], layout.frequency, ShelfSlope(attributes_[band]));
        break;
    }
}

void Eq7Machine::Tick() {
    const tickrack::MachineInfo& info = Eq7Info.info;
    for (int i = 0; i < info.globalParameterCount; ++i) {
        const int raw = values_.gains[i].get();
        // The noValue 65535 leaves that band's gain and design as they were, so only bands that
        // changed this tick are redesigned.
        if (raw == info.parameterTable[i]->noValue) continue;
        gains_[i] = GainDb(raw);
        DesignBand(i);
    }
}

void Eq7Machine::AttributesChanged() {
    // The callback does not say which attribute changed, so all seven bands are redesigned.
    for (int band = 0; band < Eq7BandCount; ++band) DesignBand(band);
}

void Eq7Machine::Command(int) {
    MessageBoxA(nullptr, kAboutText, "About...", MB_OK | MB_ICONINFORMATION);
}

const char* Eq7Machine::DescribeValue(int, int value) {
    // Raw 0 prints as "-36.000 dB".
    std::snprintf(describeBuffer, sizeof describeBuffer, "%.3f dB", GainDb(value));
    return describeBuffer;
}

void Eq7Machine::ChannelModeChanged(bool) {}

bool Eq7Machine::LayerProcessMono(float* samples, int count, int mode) {
    // In any other mode nothing is processed, and false is returned.
    if (!tickrack::IsInputOutputMode(mode)) return false;
    ProcessMonoCascade(cascade_, Eq7BandCount, samples, count);
    return true;
}

bool Eq7Machine::LayerProcessStereo(float* frames, int count, int mode) {
    if (!tickrack::IsInputOutputMode(mode)) return false;
    ProcessStereoCascade(cascade_, Eq7BandCount, frames, count);
    return true;
}

// The layer keeps no saved state of its own, so nothing is read here or written by LayerSave.
void Eq7Machine::LayerInit(tickrack::DataInput*) {}

void Eq7Machine::LayerSave(tickrack::DataOutput*) {}

}  // namespace corvane

TR_MACHINE_ENTRY_POINTS(corvane::Eq7Info.info, corvane::Eq7Machine)
