// Reads a 32-bit PE file (a DLL) from disk the way a loader sees it: its machine, its export
// directory (names, ordinals, forwarders) and the DLLs it imports. Plain file reading, no
// Windows API, so that what the file itself says is checked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tickrack::test {

struct PeImage {
    std::string error;  // empty when the file was read
    uint16_t machine = 0;
    bool isDll = false;
    uint32_t exportedFunctions = 0;     // entries in the export address table
    std::vector<std::string> exportNames;
    std::vector<std::string> forwarders;  // exports that forward to another DLL
    std::vector<std::string> imports;     // DLL names of the import and delay-import tables
};

constexpr uint16_t PeMachineI386 = 0x14C;

PeImage ReadPeImage(const std::string& path);

}  // namespace tickrack::test
