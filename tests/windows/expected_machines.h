// What a Windows host must find in each deliverable DLL: the descriptor header, the outside
// library it imports, whether it shows about boxes (user32's MessageBoxA), and its skin
// resources with their types, languages, sizes and bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tickrack::test {

constexpr uint16_t LanguageNeutral = 0;
constexpr uint16_t LanguageEnglishAustralia = 3081;

struct ExpectedResource {
    std::string type;  // "BITMAP" or the custom type's name
    std::string name;
    uint16_t language;
    int width = 0, height = 0;   // bitmaps: 8 bits per pixel, uncompressed, with a palette
    std::vector<uint8_t> bytes;  // custom types: the exact content
};

struct ExpectedMachine {
    std::string displayName;  // also the DLL's file name, with ".dll"
    int32_t machineType, interfaceVersion, flags, minTracks, maxTracks, globals, trackParameters,
        attributes;
    std::string shortName, author;
    const char* commandList;  // null: no menu
    std::string outsideLibrary;  // the one of ours it imports, or empty
    bool aboutBox;               // imports user32 for MessageBoxA
    std::vector<ExpectedResource> resources;
};

// The seven deliverables; null when `displayName` is none of them.
const ExpectedMachine* FindExpectedMachine(const std::string& displayName);

}  // namespace tickrack::test
