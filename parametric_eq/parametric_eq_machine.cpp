/*
 * Runs a parametric equaliser on the host's mixed block: a low and a high shelf shared by the
 * machine and one peaking band for each active track, all applied in series. Tick maps only the
 * raw rows that arrived into section settings and redesigns just the sections those rows touch.
 * The last raw values are kept so that AttributesChanged can hand them back to the host, which
 * then remaps them over the new ranges. SetTrackCount limits which bands Cascade gathers for the
 * processing calls, and it resets the first record past the active tracks.
 */
#include "parametric_eq_machine.h"

#include <algorithm>

#include "contract/entry.h"
#include "contract/host.h"
#include "contract/value_block.h"
#include "parametric_eq_mapping.h"
#include "platform/msgbox/msgbox.h"

namespace corvane {
namespace {

const tickrack::MachineInfo& Info() { return ParaEqInfo.info; }
// Rows 0-5 are the global shelf rows and rows 6-8 the per-track band rows. For a track row, the
// index is ParaEqGlobalCount plus the row's place in its group.
const tickrack::ParameterInfo& Row(int row) { return *Info().parameterTable[row]; }

constexpr char kAboutText[] =
    "Corvane Parametric EQ v1.0\n"
    "\n"
    "Compiled 11/9/2000\n"
    "\n"
    "Send any feedback, suggestions\n"
    "comments, music, bug reports etc. to:\n"
    "fennick@corvane.example\n"
    "\n"
    "For more of my machines visit:\n"
    "http://corvane.example/machines";

// The band's settings are, in order, gain in dB, centre frequency in Hz and bandwidth in Hz.
void DesignBand(TrackRecord& record) {
    record.band.DesignPeak(record.settings[0], record.settings[1], record.settings[2]);
}

}  // namespace

ParametricEqMachine::ParametricEqMachine() {
    // The host reads and writes parameter values through these base pointers, so they must point
    // into this machine's own storage before the fill below.
    globalValues = reinterpret_cast<uint8_t*>(&globals_);
    trackValues = reinterpret_cast<uint8_t*>(trackValues_);
    attributeValues = attributes_;

    tickrack::FillNoValues(Info(), globalValues, trackValues);
    tickrack::SetDefaultAttributes(Info(), attributes_);

    // Every field at what its default maps to; the gains map to 0 dB, so every section
    // passes the signal unchanged until the first Tick.
    for (int row = 0; row < ParaEqGlobalCount; ++row) {
        lastGlobals_[row] = Row(row).defaultValue;
        // The shelf is row / 3 and the setting is row % 3. For example, row 4 gives shelf 1 (high)
        // and setting 1, its corner frequency.
        shelfSettings_[row / RowsPerShelf][row % RowsPerShelf] =
            MapRow(row, lastGlobals_[row], attributeReference_);
    }
    DesignShelf(LowShelf);
    DesignShelf(HighShelf);
    for (TrackRecord& record : tracks_) {
        record.attributes = attributes_;
        for (int j = 0; j < ParaEqTrackParameterCount; ++j) {
            const int row = ParaEqGlobalCount + j;
            record.lastValues[j] = Row(row).defaultValue;
            record.settings[j] = MapRow(row, record.lastValues[j], record.attributes);
        }
        DesignBand(record);
    }
}

void ParametricEqMachine::DesignShelf(int shelf) {
    const SectionSettings& s = shelfSettings_[shelf];
    if (shelf == LowShelf)
        shelves_[shelf].DesignLowShelf(s[0], s[1], s[2]);
    else
        shelves_[shelf].DesignHighShelf(s[0], s[1], s[2]);
}

void ParametricEqMachine::Tick() {
    bool shelfChanged[2] = {false, false};
    // A row still holding its no-value marker did not change this tick and is skipped. A shelf is
    // redesigned only when at least one of its three rows arrived.
    for (int row = 0; row < Info().globalParameterCount; ++row) {
        const int raw = globals_.rows[row].get();
        if (raw == Row(row).noValue) continue;
        lastGlobals_[row] = raw;
        shelfSettings_[row / RowsPerShelf][row % RowsPerShelf] = MapRow(row, raw, attributeReference_);
        shelfChanged[row / RowsPerShelf] = true;
    }
    if (shelfChanged[LowShelf]) DesignShelf(LowShelf);
    if (shelfChanged[HighShelf]) DesignShelf(HighShelf);

    for (int t = 0; t < trackCount_; ++t) {
        TrackRecord& record = tracks_[t];
        bool changed = false;
        for (int j = 0; j < Info().trackParameterCount; ++j) {
            // Track parameter j is table row ParaEqGlobalCount + j, so j = 2 reads the bandwidth
            // row.
            const int row = Info().globalParameterCount + j;
            const int raw = trackValues_[t].rows[j].get();
            if (raw == Row(row).noValue) continue;
            record.lastValues[j] = raw;
            record.settings[j] = MapRow(row, raw, record.attributes);
            changed = true;
        }
        // Redesigning the band from all three settings keeps any untouched setting at its previous
        // value.
        if (changed) DesignBand(record);
    }
}

void ParametricEqMachine::SetTrackCount(int count) {
    // The host keeps within the descriptor's range; anything else is held to it, so that no
    // write lands outside the sixteen records.
    trackCount_ = std::clamp(count, ParaEqMinTracks, ParaEqMaxTracks);
    // With a count of 4, record 4 is reset, so track 5 comes back clean if the count grows again.
    // At the maximum count there is no record past the end.
    if (trackCount_ < ParaEqMaxTracks) ResetTrack(trackCount_);
}

// The record just past the active tracks returns at the defaults, with a clear history, when
// the count grows again. Its last values stay as they were.
void ParametricEqMachine::ResetTrack(int track) {
    TrackRecord& record = tracks_[track];
    record.band.ClearHistory();
    for (int j = 0; j < ParaEqTrackParameterCount; ++j) {
        const int row = ParaEqGlobalCount + j;
        record.settings[j] = MapRow(row, Row(row).defaultValue, record.attributes);
    }
    DesignBand(record);
}

void ParametricEqMachine::LayerInit(tickrack::DataInput*) {
    // AttributesChanged needs this handle to send values back to the host. Without host callbacks
    // the handle stays null.
    if (hostCallbacks != nullptr) handle_ = hostCallbacks->GetMachineHandle();
    for (BiquadSection& shelf : shelves_) shelf.ClearHistory();
    for (TrackRecord& record : tracks_) {
        record.band.ClearHistory();
        // Each record reads its attributes through this pointer, so new attribute values reach
        // MapRow without copying.
        record.attributes = attributes_;
    }
}

void ParametricEqMachine::LayerSave(tickrack::DataOutput*) {}

void ParametricEqMachine::AttributesChanged() {
    if (hostCallbacks == nullptr) return;
    for (int i = 0; i < Info().globalParameterCount; ++i)
        hostCallbacks->SetParameterValue(handle_, tickrack::GlobalGroup, 0, i, lastGlobals_[i]);
    // Only active tracks are sent back, because inactive records keep stale last values.
    for (int t = 0; t < trackCount_; ++t)
        for (int j = 0; j < Info().trackParameterCount; ++j)
            hostCallbacks->SetParameterValue(handle_, tickrack::TrackGroup, t, j, tracks_[t].lastValues[j]);
}

void ParametricEqMachine::Command(int) {
    MessageBoxA(nullptr, kAboutText, "About...", MB_OK | MB_ICONINFORMATION);
}

const char* ParametricEqMachine::DescribeValue(int index, int value) {
    return DescribeRow(index, value, attributeReference_);
}

void ParametricEqMachine::ChannelModeChanged(bool) {}

int ParametricEqMachine::Cascade(BiquadSection** sections) {
    int n = 0;
    for (BiquadSection& shelf : shelves_) sections[n++] = &shelf;
    // The count is 2 plus trackCount_, and SetTrackCount's clamp keeps that within MaxSections.
    for (int t = 0; t < trackCount_; ++t) sections[n++] = &tracks_[t].band;
    return n;
}

bool ParametricEqMachine::LayerProcessMono(float* samples, int count, int mode) {
    // In any other mode false is returned and the block is left as it came in.
    if (!tickrack::IsInputOutputMode(mode)) return false;
    BiquadSection* cascade[MaxSections];
    ProcessMonoCascade(cascade, Cascade(cascade), samples, count);
    return true;
}

bool ParametricEqMachine::LayerProcessStereo(float* frames, int count, int mode) {
    if (!tickrack::IsInputOutputMode(mode)) return false;
    BiquadSection* cascade[MaxSections];
    ProcessStereoCascade(cascade, Cascade(cascade), frames, count);
    return true;
}

}  // namespace corvane

TR_MACHINE_ENTRY_POINTS(corvane::ParaEqInfo.info, corvane::ParametricEqMachine)
