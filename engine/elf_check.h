// A look at a shared library's ELF headers before dlopen maps it. dlopen maps each loadable
// segment as far as its header says; a file cut short (a copy that stopped half way) then
// faults with SIGBUS on the first page past its end, inside dlopen, and takes the host down.
#pragma once

#include <filesystem>
#include <string>

namespace tickrack::engine {

// Why `path` cannot be loaded into this process ("the file has 3000 bytes but its loadable
// segment 0 ends at byte 5384"), or "" when its headers are whole: an ELF shared object of
// this process's class, byte order and processor whose header tables and loadable segments
// lie within the file.
std::string ElfLoadProblem(const std::filesystem::path& path);

}  // namespace tickrack::engine
