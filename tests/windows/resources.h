// The resources of a DLL as a Windows host finds them, through the resource functions of
// kernel32 on the library loaded as a data file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tickrack::test {

struct FoundResource {
    std::string type;  // "BITMAP" for RT_BITMAP, "#n" for other numbered types, else the name
    std::string name;
    uint16_t language;
    std::vector<uint8_t> data;
    // Size found by FindResource without a language, as a host looks a skin up by name;
    // -1 when that lookup fails.
    long sizeByName;
};

// Every resource of the DLL at `path`; `error` is set when it cannot be loaded.
std::vector<FoundResource> ListResources(const std::string& path, std::string& error);

}  // namespace tickrack::test
