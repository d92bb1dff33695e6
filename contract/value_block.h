// Packed parameter value blocks (GlobalValues, TrackValues).
//
// One byte per byte parameter and two per word parameter (least significant first), in
// descriptor order, with no alignment: a word may start at an odd offset. Machines lay
// their blocks out with the types below, whose alignment is 1, so a packed struct of them
// matches the host's layout byte for byte on every target.
#pragma once

#include <cstddef>
#include <cstdint>

#include "descriptor.h"

namespace tickrack {

// A 16-bit little-endian word at any address.
struct PackedWord {
    uint8_t low;
    uint8_t high;

    constexpr uint16_t get() const { return static_cast<uint16_t>(low | (high << 8)); }
    constexpr void set(uint16_t v) {
        low = static_cast<uint8_t>(v & 0xFF);
        high = static_cast<uint8_t>(v >> 8);
    }
};
static_assert(sizeof(PackedWord) == 2 && alignof(PackedWord) == 1, "PackedWord must be packed");

inline uint16_t ReadPackedWord(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline void WritePackedWord(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Width in bytes of one parameter's field.
inline int FieldWidth(const ParameterInfo& p) { return p.valueType == WordParameter ? 2 : 1; }

// Reads the field of parameter `p` at `field` (byte or word, unaligned).
inline int32_t ReadField(const uint8_t* field, const ParameterInfo& p) {
    return p.valueType == WordParameter ? ReadPackedWord(field) : field[0];
}

inline void WriteField(uint8_t* field, const ParameterInfo& p, int32_t value) {
    if (p.valueType == WordParameter)
        WritePackedWord(field, static_cast<uint16_t>(value));
    else
        field[0] = static_cast<uint8_t>(value);
}

// Sum of the widths of `count` parameters starting at `table[first]`.
inline size_t PackedSize(const ParameterInfo* const* table, int first, int count) {
    size_t size = 0;
    for (int i = 0; i < count; ++i) size += static_cast<size_t>(FieldWidth(*table[first + i]));
    return size;
}

inline size_t GlobalBlockSize(const MachineInfo& info) {
    return PackedSize(info.parameterTable, 0, info.globalParameterCount);
}

// Size of one track's record in TrackValues.
inline size_t TrackRecordSize(const MachineInfo& info) {
    return PackedSize(info.parameterTable, info.globalParameterCount, info.trackParameterCount);
}

// Writes the noValue of `count` parameters from `table[first]` on, packed from `block`;
// returns the end of what it wrote.
inline uint8_t* FillNoValues(uint8_t* block, const ParameterInfo* const* table, int first, int count) {
    for (int i = first; i < first + count; ++i) {
        WriteField(block, *table[i], table[i]->noValue);
        block += FieldWidth(*table[i]);
    }
    return block;
}

// A machine's constructor: every field of its GlobalValues, and of all maxTrackCount records
// of its TrackValues (null when it has no track parameters), holds its parameter's noValue,
// "nothing new", until the host writes the first tick's values.
inline void FillNoValues(const MachineInfo& info, uint8_t* globalValues, uint8_t* trackValues) {
    FillNoValues(globalValues, info.parameterTable, 0, info.globalParameterCount);
    if (trackValues == nullptr) return;
    for (int t = 0; t < info.maxTrackCount; ++t)
        trackValues = FillNoValues(trackValues, info.parameterTable, info.globalParameterCount,
                                   info.trackParameterCount);
}

}  // namespace tickrack
