// What a host reads of a descriptor, compared with the values a suite writes out from the
// machine's description: the record's header, every parameter row and every attribute row.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "contract/descriptor.h"

namespace tickrack::test {

struct ExpectedHeader {
    // The first seven words: type, interface version, flags, min and max tracks, global and
    // track parameter counts.
    int32_t words[7];
    int32_t attributeCount;
    const char* displayName;
    const char* shortName;
    const char* author;
    const char* commandList;  // null: no menu
};

// The header words as the host reads them, the texts, and for interface versions 14 and 15
// the fifteenth word (reservedPointer), null.
void ExpectHeader(const MachineInfo& info, const ExpectedHeader& expected);

struct ExpectedParameter {
    int32_t valueType;
    std::string name, description;
    int32_t minValue, maxValue, noValue, defaultValue;
    int32_t flags = 2;  // 2 in every parameter of the system
};

// One row per parameter, globals first: the table must hold exactly these, in this order.
void ExpectParameters(const MachineInfo& info, const std::vector<ExpectedParameter>& rows);

struct ExpectedAttribute {
    std::string name;
    int32_t minValue, maxValue, defaultValue;
};

void ExpectAttributes(const MachineInfo& info, const std::vector<ExpectedAttribute>& rows);

}  // namespace tickrack::test
