// Descriptor records: what a machine library tells the host about itself.
//
// The host reads these records across the library boundary, so every field is one
// 32-bit word (a signed integer or, on the 32-bit targets, a pointer), in this order,
// without padding. Records, tables and texts are static, read-only data of the library.
#pragma once

#include <cstddef>
#include <cstdint>

#include "abi.h"

namespace tickrack {

enum MachineType : int32_t {
    ControlMachine = 1,  // produces no audio
    EffectMachine = 2,   // transforms audio
};

enum ParameterType : int32_t {
    ByteParameter = 2,  // one byte in the value blocks
    WordParameter = 3,  // two bytes, least significant first
};

constexpr int32_t InputMixingFlag = 0x10;  // the machine is built on the input-mixing layer
constexpr int32_t ParameterFlagsStandard = 2;

struct ParameterInfo {
    int32_t valueType;  // ByteParameter or WordParameter
    const char* name;
    const char* description;
    int32_t minValue;
    int32_t maxValue;
    int32_t noValue;  // "no new value in this tick"; outside minValue..maxValue
    int32_t flags;
    int32_t defaultValue;
};

struct AttributeInfo {
    const char* name;
    int32_t minValue;
    int32_t maxValue;
    int32_t defaultValue;
};

// The record of interface version 12. Versions 14 and 15 append one pointer
// (MachineInfoExtended); GetInfo returns a pointer to the common part either way.
struct MachineInfo {
    int32_t machineType;
    int32_t interfaceVersion;  // 12, 14 or 15
    int32_t flags;             // 0 or InputMixingFlag
    int32_t minTrackCount;
    int32_t maxTrackCount;
    int32_t globalParameterCount;
    int32_t trackParameterCount;
    const ParameterInfo* const* parameterTable;  // globals first, then track parameters
    int32_t attributeCount;
    const AttributeInfo* const* attributeTable;  // not read when attributeCount is 0
    const char* displayName;
    const char* shortName;
    const char* author;
    const char* commandList;  // entries separated by '\n', no trailing newline; null: no menu
};

struct MachineInfoExtended {
    MachineInfo info;
    const void* reservedPointer;  // null in every descriptor of ours
};

constexpr bool HasExtendedRecord(int32_t interfaceVersion) {
    return interfaceVersion == 14 || interfaceVersion == 15;
}

// The pointer table a descriptor holds (parameterTable, attributeTable), made from an array
// of records so that a long list of &records[i] is not written out by hand:
//   constexpr auto kParameters = tickrack::PointersTo(kRows);   ... kParameters.items ...
// A plain aggregate, so a constexpr table is read-only static data like the records.
template <class Record, size_t Count>
struct RecordTable {
    const Record* items[Count];
};

template <class Record, size_t Count>
constexpr RecordTable<Record, Count> PointersTo(const Record (&records)[Count]) {
    RecordTable<Record, Count> table{};
    for (size_t i = 0; i < Count; ++i) table.items[i] = &records[i];
    return table;
}

// A machine's constructor: its AttributeValues (attributeCount of them) at their defaults.
inline void SetDefaultAttributes(const MachineInfo& info, int32_t* attributeValues) {
    for (int i = 0; i < info.attributeCount; ++i) attributeValues[i] = info.attributeTable[i]->defaultValue;
}

#if TR_POINTER_32
static_assert(sizeof(ParameterInfo) == 32, "ParameterInfo is 8 words");
static_assert(sizeof(AttributeInfo) == 16, "AttributeInfo is 4 words");
static_assert(sizeof(MachineInfo) == 56, "version-12 MachineInfo is 14 words");
static_assert(sizeof(MachineInfoExtended) == 60, "version-14/15 MachineInfo is 15 words");
#endif

}  // namespace tickrack
