/*
 * Parses a 32-bit PE file from its raw bytes into a PeImage: machine, DLL flag, export names and
 * forwarders, and the names of imported and delay-imported DLLs. ReadPeImage loads the whole file,
 * reads the headers and the section table into a Reader, and then maps each relative virtual
 * address to a file offset through those sections. Every read is bounds-checked and yields 0 past
 * the end, and 0 also marks an address that no section holds. A truncated or malformed file
 * therefore gives empty or partial lists; only a missing MZ header, PE signature or PE32 magic
 * sets error.
 */
#include "pe_image.h"

#include <cstdio>
#include <memory>

namespace tickrack::test {

namespace {

struct Section {
    uint32_t virtualAddress, virtualSize, rawOffset, rawSize;
};

class Reader {
public:
    explicit Reader(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

    // Written as a subtraction so that offset + size cannot overflow; an offset past the end
    // fails.
    bool Has(size_t offset, size_t size) const {
        return offset <= bytes_.size() && size <= bytes_.size() - offset;
    }
    // Little-endian reads that give 0 when out of range.
    uint16_t U16(size_t o) const { return Has(o, 2) ? static_cast<uint16_t>(bytes_[o] | (bytes_[o + 1] << 8)) : 0; }
    uint32_t U32(size_t o) const {
        return Has(o, 4) ? static_cast<uint32_t>(U16(o)) | (static_cast<uint32_t>(U16(o + 2)) << 16) : 0;
    }

    // File offset of a relative virtual address, or 0 when no section holds it.
    size_t Offset(uint32_t rva) const {
        // Only a section's raw bytes count, so an address in its virtual-only tail has no file
        // offset and gives 0.
        for (const Section& s : sections)
            if (rva >= s.virtualAddress && rva - s.virtualAddress < s.rawSize)
                return s.rawOffset + (rva - s.virtualAddress);
        return 0;
    }

    std::string Text(uint32_t rva) const {
        std::string s;
        // Reads a NUL-terminated name. An unmapped address gives an empty string, and the end of
        // the file stops the read with whatever was read so far.
        for (size_t o = Offset(rva); o != 0 && o < bytes_.size() && bytes_[o] != 0; ++o)
            s += static_cast<char>(bytes_[o]);
        return s;
    }

    std::vector<Section> sections;

private:
    std::vector<uint8_t> bytes_;
};

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) return bytes;
    // Reads 64 KiB at a time until end of file; an unreadable file yields no bytes, which
    // ReadPeImage reports as not an MZ file.
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f.get())) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    return bytes;
}

}  // namespace

PeImage ReadPeImage(const std::string& path) {
    PeImage image;
    Reader r(ReadAll(path));
    if (!r.Has(0, 64) || r.U16(0) != 0x5A4D) {
        image.error = "not an MZ file";
        return image;
    }
    // The DOS header's word at 0x3C gives the file offset of the "PE\0\0" signature.
    const size_t pe = r.U32(0x3C);
    if (r.U32(pe) != 0x00004550) {
        image.error = "no PE signature";
        return image;
    }
    const size_t coff = pe + 4;
    image.machine = r.U16(coff);
    const uint16_t sectionCount = r.U16(coff + 2);
    const uint16_t optionalSize = r.U16(coff + 16);
    // Bit 0x2000 of the COFF characteristics marks a DLL.
    image.isDll = (r.U16(coff + 18) & 0x2000) != 0;
    const size_t optional = coff + 20;
    if (r.U16(optional) != 0x10B) {
        image.error = "not a PE32 (32-bit) image";
        return image;
    }
    // The optional header holds the data-directory count at offset 92 and 8-byte entries from
    // offset 96; a directory index beyond that count reads as absent.
    const uint32_t directoryCount = r.U32(optional + 92);
    auto directory = [&](uint32_t i, uint32_t& rva, uint32_t& size) {
        rva = i < directoryCount ? r.U32(optional + 96 + 8 * i) : 0;
        size = i < directoryCount ? r.U32(optional + 96 + 8 * i + 4) : 0;
    };
    // Section headers are 40 bytes each and start right after the optional header, whose size the
    // COFF header gives.
    for (size_t s = optional + optionalSize, i = 0; i < sectionCount; ++i, s += 40)
        r.sections.push_back({r.U32(s + 12), r.U32(s + 8), r.U32(s + 20), r.U32(s + 16)});

    uint32_t exportRva, exportSize;
    directory(0, exportRva, exportSize);
    if (exportRva != 0) {
        const size_t e = r.Offset(exportRva);
        // Export directory fields: the function count is at 20 and the name count at 24, followed
        // by the addresses of the function, name and ordinal tables.
        image.exportedFunctions = r.U32(e + 20);
        const uint32_t nameCount = r.U32(e + 24);
        const uint32_t functions = r.U32(e + 28), names = r.U32(e + 32), ordinals = r.U32(e + 36);
        // Names are capped at 4096, so a corrupt count cannot make the loop run away.
        for (uint32_t i = 0; i < nameCount && i < 4096; ++i) {
            const std::string name = r.Text(r.U32(r.Offset(names) + 4 * i));
            image.exportNames.push_back(name);
            const uint16_t ordinal = r.U16(r.Offset(ordinals) + 2 * i);
            const uint32_t target = r.U32(r.Offset(functions) + 4 * ordinal);
            // An export whose address falls inside the export directory itself points to a
            // forwarder string rather than to code.
            if (target >= exportRva && target - exportRva < exportSize)
                image.forwarders.push_back(name + " -> " + r.Text(target));
        }
    }

    uint32_t importRva, importSize;
    directory(1, importRva, importSize);
    // Import descriptors are 20 bytes with the DLL name at offset 12, and the list ends at the
    // first one with a zero name.
    for (size_t d = importRva ? r.Offset(importRva) : 0; d != 0 && r.Has(d, 20) && r.U32(d + 12) != 0; d += 20)
        image.imports.push_back(r.Text(r.U32(d + 12)));
    uint32_t delayRva, delaySize;
    directory(13, delayRva, delaySize);
    // Delay-import descriptors are 32 bytes with the name at offset 4, so a DLL loaded only on
    // first use still counts as an import.
    for (size_t d = delayRva ? r.Offset(delayRva) : 0; d != 0 && r.Has(d, 32) && r.U32(d + 4) != 0; d += 32)
        image.imports.push_back(r.Text(r.U32(d + 4)));
    return image;
}

}  // namespace tickrack::test
