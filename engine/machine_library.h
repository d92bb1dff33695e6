// Machine libraries: loading one with dlopen, and finding one by name on a search path.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "contract/descriptor.h"
#include "contract/machine.h"

namespace tickrack::engine {

namespace fs = std::filesystem;

// One loaded machine library. Stays loaded while any machine made from it lives (the host
// holds it by shared_ptr in every node).
class MachineLibrary {
public:
    // Loads `path` and checks that it is a machine: GetInfo and CreateMachine exported and a
    // sane descriptor. Throws HostError naming the file and the problem.
    static std::shared_ptr<MachineLibrary> Load(const fs::path& path);
    ~MachineLibrary();
    MachineLibrary(const MachineLibrary&) = delete;
    MachineLibrary& operator=(const MachineLibrary&) = delete;

    const MachineInfo& info() const { return *info_; }
    const fs::path& path() const { return path_; }
    std::string folder() const { return path_.stem().string(); }  // "parametric_eq"

    // A new machine object; throws HostError when CreateMachine gives none.
    Machine* Create() const;

private:
    MachineLibrary(fs::path path, void* handle);

    fs::path path_;
    void* handle_ = nullptr;
    const MachineInfo* info_ = nullptr;
    Machine* (*createMachine_)() = nullptr;
};

// The directories searched for machines: those given by the user first, then the machines
// folder beside the host's own build or install tree.
class MachineCatalog {
public:
    explicit MachineCatalog(std::vector<fs::path> searchPath);

    // By path (anything with a '/' or ending in ".so"), folder name, short name or display
    // name; exact matches first, then ignoring case. Throws HostError when nothing matches.
    std::shared_ptr<MachineLibrary> Find(const std::string& what);
    // As Find, for a name that comes from a song: a path is taken only when it lies inside
    // one of the search path's folders, since loading a library runs its code.
    std::shared_ptr<MachineLibrary> FindOnSearchPath(const std::string& what);

    struct Listing {
        fs::path path;
        std::shared_ptr<MachineLibrary> library;  // null when it could not be loaded
        std::string error;                        // why not
    };
    // Every library file on the search path, in directory order then by name.
    std::vector<Listing> ListAll();

    const std::vector<fs::path>& searchPath() const { return searchPath_; }

private:
    std::shared_ptr<MachineLibrary> LoadCached(const fs::path& path);

    std::vector<fs::path> searchPath_;
    std::map<fs::path, std::shared_ptr<MachineLibrary>> loaded_;
};

// <directory of the running executable>/../lib/tickrack/machines when tickrack is installed,
// else <directory of the running executable>/../machines (the build tree)
fs::path MachinesBesideExecutable();

// The search path: `given` directories, then MachinesBesideExecutable().
std::vector<fs::path> MachineSearchPath(const std::vector<std::string>& given);

}  // namespace tickrack::engine
