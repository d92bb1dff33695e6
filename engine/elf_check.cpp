/*
 * Reads only the ELF identification, the header and the table locations of a file, checks each
 * against the file's size and this process's build, and returns the first problem found. The order
 * matters: the identity bytes decide how the header is read, and the header gives the table
 * offsets. Section header 0 may supply the counts before the tables are bounded and the program
 * headers are read.
 */
#include "elf_check.h"

#include <elf.h>
#include <link.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

namespace tickrack::engine {

namespace {

#if defined(__x86_64__)
constexpr int OwnMachine = EM_X86_64;
#elif defined(__i386__)
constexpr int OwnMachine = EM_386;
#elif defined(__aarch64__)
constexpr int OwnMachine = EM_AARCH64;
#elif defined(__arm__)
constexpr int OwnMachine = EM_ARM;
#else
#error "ElfLoadProblem: name this processor's ELF machine number"
#endif
// Class and byte order follow this build, so the ElfW types used below match the file once both
// checks pass.
constexpr unsigned char OwnClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char OwnByteOrder = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;

// Reads the bytes [offset, offset + size) of the file; false when they do not all exist.
bool ReadAt(std::ifstream& in, uint64_t offset, void* into, size_t size) {
    // Clears eof or fail state left by an earlier short read, so that the seek and read can work.
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(static_cast<char*>(into), static_cast<std::streamsize>(size));
    return static_cast<size_t>(in.gcount()) == size;
}

// Whether `count` entries of `size` bytes from `offset` lie within `fileSize` bytes (checked
// without overflow: the numbers come from the file), and if not, how far they reach.
struct Extent {
    bool within;
    std::string problem;
};
Extent Check(const std::string& what, uint64_t offset, uint64_t count, uint64_t size, uint64_t fileSize) {
    // offset <= fileSize is tested first so that fileSize - offset cannot wrap, and the check
    // divides rather than multiplies so count * size cannot overflow; e.g. offset 64, size 56 and
    // fileSize 4096 allow up to 72 entries.
    if (offset <= fileSize && count <= (fileSize - offset) / size) return {true, {}};
    // Used only for the message: whether offset + count * size would pass 64 bits, in which case
    // no end byte can be printed.
    const bool wraps = count > (UINT64_MAX - offset) / size;
    return {false, "the file has " + std::to_string(fileSize) + " bytes but " + what +
                       (wraps ? " lies beyond any file" : " ends at byte " + std::to_string(offset + count * size)) +
                       " (a copy cut short?)"};
}

}  // namespace

std::string ElfLoadProblem(const std::filesystem::path& path) {
    std::error_code ec;
    const uint64_t fileSize = std::filesystem::file_size(path, ec);
    if (ec) return "cannot read it: " + ec.message();
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot read it";

    unsigned char ident[EI_NIDENT] = {};
    if (!ReadAt(in, 0, ident, sizeof ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0)
        return "it is not an ELF shared library";
    if (ident[EI_CLASS] != OwnClass)
        return std::string("it is a ") + (ident[EI_CLASS] == ELFCLASS32 ? "32" : "64") + "-bit library and tickrack is " +
               (OwnClass == ELFCLASS32 ? "32" : "64") + "-bit";
    if (ident[EI_DATA] != OwnByteOrder) return "it is built for the other byte order";
    ElfW(Ehdr) header;
    // Checking the header's extent first means a file shorter than the header is reported by its
    // size, not as a read failure.
    if (const Extent e = Check("its ELF header", 0, 1, sizeof header, fileSize); !e.within) return e.problem;
    if (!ReadAt(in, 0, &header, sizeof header)) return "cannot read its ELF header";
    if (header.e_machine != OwnMachine)
        return "it is built for another processor (ELF machine " + std::to_string(header.e_machine) + ")";
    if (header.e_type != ET_DYN) return "it is not a shared library (ELF type " + std::to_string(header.e_type) + ")";

    // Section header 0 holds the counts too large for the ELF header's fields.
    uint64_t segments = header.e_phnum;
    if (header.e_shoff != 0) {
        if (header.e_shentsize != sizeof(ElfW(Shdr))) return "its section headers have an unknown size";
        const char* table = "its section header table";
        uint64_t sections = header.e_shnum;
        // A count of 0 sections or PN_XNUM segments means the real counts are in section header
        // 0's sh_size and sh_info.
        if (sections == 0 || segments == PN_XNUM) {
            ElfW(Shdr) first;
            if (const Extent e = Check(table, header.e_shoff, 1, sizeof first, fileSize); !e.within) return e.problem;
            if (!ReadAt(in, header.e_shoff, &first, sizeof first)) return "cannot read its section headers";
            if (sections == 0) sections = first.sh_size;
            if (segments == PN_XNUM) segments = first.sh_info;
        }
        // Bounds the whole section header table, even though only entry 0 is read.
        if (const Extent e = Check(table, header.e_shoff, sections, sizeof(ElfW(Shdr)), fileSize); !e.within)
            return e.problem;
    }
    // With no program headers there is no segment to bound, so the file passes.
    if (segments == 0) return {};
    if (header.e_phentsize != sizeof(ElfW(Phdr))) return "its program headers have an unknown size";
    if (const Extent e = Check("its program header table", header.e_phoff, segments, sizeof(ElfW(Phdr)), fileSize);
        !e.within)
        return e.problem;
    std::vector<ElfW(Phdr)> programHeaders(segments);  // no more than the file holds, as checked
    // One read fills the vector; segments * size cannot overflow after the check above.
    if (!ReadAt(in, header.e_phoff, programHeaders.data(), segments * sizeof(ElfW(Phdr))))
        return "cannot read its program headers";
    for (uint64_t i = 0; i < segments; ++i) {
        const ElfW(Phdr)& p = programHeaders[i];
        // Only loadable segments are bounded, by their file size p_filesz, counted as entries of
        // one byte.
        if (p.p_type != PT_LOAD) continue;
        if (const Extent e = Check("its loadable segment " + std::to_string(i), p.p_offset, p.p_filesz, 1, fileSize);
            !e.within)
            return e.problem;
    }
    return {};
}

}  // namespace tickrack::engine
