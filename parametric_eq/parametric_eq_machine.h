// Corvane Parametric EQ on the input-mixing layer: a low shelf and a high shelf for the
// whole machine and one peaking band per track (1 to 16), all in series over the mixed
// block. Attributes set the ranges of the controls.
#pragma once

#include <cstdint>

#include "contract/input_mixing.h"
#include "dsp/biquad_cascade.h"
#include "parametric_eq_descriptor.h"

namespace corvane {

// The three values one section is designed from: gain (dB), frequency (Hz, corner or
// centre), and the shelf slope or the band's bandwidth (Hz). Index = row within its group.
using SectionSettings = double[3];

// One track's peaking band.
struct TrackRecord {
    SectionSettings settings;  // from rows 6, 7, 8
    int32_t lastValues[ParaEqTrackParameterCount];  // raw values last received
    BiquadSection band;
    const int32_t* attributes;  // the machine's attribute values
};

class ParametricEqMachine final
    : public tickrack::LayerMachine<ParametricEqMachine, tickrack::InputExtension42,
                                    tickrack::ForwardingForm> {
public:
    // Starts at what the parameter defaults map to, with sections that pass the signal and
    // one active track.
    ParametricEqMachine();

    // [host, once per tick] maps the rows that arrived; redesigns only the sections they touch.
    void Tick() override;
    // [host, between ticks, after writing the attribute values] asks the host to hand every
    // last raw value back, so that the next Tick maps them over the new ranges.
    void AttributesChanged() override;
    // [host, menu] any entry shows the about box.
    void Command(int index) override;
    // [host, between ticks] new number of tracks; the record just past them starts afresh.
    void SetTrackCount(int count) override;
    // [host, for display] the text of `value` for rows 0-8, null for other indices.
    const char* DescribeValue(int index, int value) override;

    // [mixer] the mix mode changed; both modes are served as they come.
    void ChannelModeChanged(bool stereo) override;
    // [mixer, per block] shelves, then the active tracks' bands, in place, in mode 3 only.
    bool LayerProcessMono(float* samples, int count, int mode) override;
    bool LayerProcessStereo(float* frames, int count, int mode) override;
    // [mixer, at the end of Init] takes the host's handle and starts every history at zero.
    void LayerInit(tickrack::DataInput* savedState) override;
    // [mixer, inside Save] nothing of the machine's own is saved.
    void LayerSave(tickrack::DataOutput* out) override;

private:
    enum Shelf { LowShelf = 0, HighShelf = 1 };
    static constexpr int RowsPerShelf = 3;

    static constexpr int MaxSections = 2 + ParaEqMaxTracks;

    void DesignShelf(int shelf);
    // Fills `sections` with the shelves, then the active tracks' bands; returns their number.
    int Cascade(BiquadSection** sections);
    void ResetTrack(int track);

    SectionSettings shelfSettings_[2];  // rows 0-2, rows 3-5
    BiquadSection shelves_[2] = {};
    void* handle_ = nullptr;
    int32_t trackCount_ = ParaEqMinTracks;
    int32_t attributes_[ParaEqAttributeCount];
    const int32_t* attributeReference_ = attributes_;
    ParaEqGlobalValues globals_;
    int32_t lastGlobals_[ParaEqGlobalCount];
    ParaEqTrackValues trackValues_[ParaEqMaxTracks];
    TrackRecord tracks_[ParaEqMaxTracks] = {};
};

}  // namespace corvane
