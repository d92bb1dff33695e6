/*
 * Loads machine shared libraries with dlopen, checks each one's ELF file and descriptor, and finds
 * them by path, file stem, short name or display name across an ordered list of directories.
 * MachineLibrary::Load checks a file and resolves its two exported entry points. MachineCatalog
 * sends every load through LoadCached, so one canonical path is opened once and shared by every
 * later lookup. Find tries a path, then `<dir>/<name>.so` in search-path order, then loads every
 * library to compare names. MachineSearchPath builds the directory list, ending with the folder
 * found beside the running executable.
 */
#include "machine_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include "descriptor_check.h"
#include "elf_check.h"
#include "host_error.h"
#include "parameter_lookup.h"

namespace tickrack::engine {

namespace {

constexpr const char* LibrarySuffix = ".so";

// A '/' anywhere or a trailing ".so" marks a path: "eq" is a name, while "eq.so" and "./eq" are
// paths. The size check keeps a bare ".so" from counting as a path.
bool LooksLikePath(const std::string& what) {
    return what.find('/') != std::string::npos ||
           (what.size() > 3 && what.compare(what.size() - 3, 3, LibrarySuffix) == 0);
}

// Errors go into ec instead of throwing, so a missing or unreadable directory gives an empty list.
// Sorting makes the order of ListAll independent of directory iteration order.
std::vector<fs::path> LibraryFiles(const fs::path& dir) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (entry.path().extension() == LibrarySuffix && entry.is_regular_file(ec)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

MachineLibrary::MachineLibrary(fs::path path, void* handle) : path_(std::move(path)), handle_(handle) {}

MachineLibrary::~MachineLibrary() {
    if (handle_ != nullptr) dlclose(handle_);
}

// The ELF check runs before dlopen, because dlopen already runs the library's initialisers.
// RTLD_NOW resolves every symbol at load, so an unresolved one fails here. RTLD_LOCAL keeps one
// library's symbols from binding another's.
std::shared_ptr<MachineLibrary> MachineLibrary::Load(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) throw HostError("no machine library at " + Quoted(path.string()));
    const std::string damage = ElfLoadProblem(path);
    if (!damage.empty()) throw HostError(Quoted(path.string()) + " cannot be loaded: " + damage);
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        throw HostError("cannot load " + Quoted(path.string()) + ": " + (why ? why : "unknown reason"));
    }
    // The shared_ptr owns the handle before the symbol and descriptor checks, so a throw from any
    // of them destroys the object and the destructor's dlclose releases the library.
    std::shared_ptr<MachineLibrary> library(new MachineLibrary(path, handle));
    using GetInfoFunction = const MachineInfo* (*)();
    const auto getInfo = reinterpret_cast<GetInfoFunction>(dlsym(handle, "GetInfo"));
    library->createMachine_ = reinterpret_cast<Machine* (*)()>(dlsym(handle, "CreateMachine"));
    if (getInfo == nullptr || library->createMachine_ == nullptr)
        throw HostError(Quoted(path.string()) + " is not a machine library: it does not export GetInfo and CreateMachine");
    // The descriptor is kept as a pointer into the loaded library and stays valid only while the
    // handle is open.
    library->info_ = getInfo();
    if (library->info_ == nullptr) throw HostError(Quoted(path.string()) + " is not a machine library: GetInfo gives no descriptor");
    const std::string problem = DescriptorProblem(*library->info_);
    if (!problem.empty()) throw HostError(Quoted(path.string()) + " has a broken descriptor: " + problem);
    return library;
}

// Each call makes a new machine; the library does not keep it.
Machine* MachineLibrary::Create() const {
    Machine* machine = createMachine_();
    if (machine == nullptr) throw HostError("CreateMachine of " + Quoted(path_.string()) + " gave no machine");
    return machine;
}

MachineCatalog::MachineCatalog(std::vector<fs::path> searchPath) : searchPath_(std::move(searchPath)) {}

// The weakly canonical key lets "./m/eq.so" and "m/eq.so" share one entry; if canonicalising
// fails, the path is used as given. A failing Load throws before emplace, so failures are not
// cached and are retried on the next call.
std::shared_ptr<MachineLibrary> MachineCatalog::LoadCached(const fs::path& path) {
    std::error_code ec;
    fs::path key = fs::weakly_canonical(path, ec);
    if (ec) key = path;
    auto found = loaded_.find(key);
    if (found != loaded_.end()) return found->second;
    auto library = MachineLibrary::Load(key);
    loaded_.emplace(key, library);
    return library;
}

std::shared_ptr<MachineLibrary> MachineCatalog::Find(const std::string& what) {
    if (what.empty()) throw HostError("no machine named");
    if (LooksLikePath(what)) return LoadCached(what);
    for (const fs::path& dir : searchPath_) {
        // For "eq" with directories [a, b], a/eq.so is tried before b/eq.so, so directories given
        // by the user shadow the built-in folder.
        const fs::path candidate = dir / (what + LibrarySuffix);
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec)) return LoadCached(candidate);
    }
    // Short and display names need every descriptor; libraries that fail to load are skipped.
    std::vector<Listing> all = ListAll();
    using Match = bool (*)(const std::string&, const std::string&);
    // The exact matcher runs over every listing before the case-insensitive one, so an exact match
    // in a later directory beats a case-only match in an earlier one.
    const Match matchers[] = {[](const std::string& a, const std::string& b) { return a == b; },
                              SameIgnoringCase};
    for (Match match : matchers) {
        for (const Listing& entry : all) {
            if (!entry.library) continue;
            const MachineInfo& info = entry.library->info();
            if (match(what, entry.library->folder()) || match(what, info.shortName) ||
                match(what, info.displayName))
                return entry.library;
        }
    }
    throw HostError("unknown machine " + Quoted(what) + " (tickrack list shows the machines found)");
}

// A path is accepted only when its parent directory equals a canonicalised search-path directory;
// a file in a subdirectory of a machine folder is rejected, and so is a path that cannot be
// canonicalised. Names go straight to Find.
std::shared_ptr<MachineLibrary> MachineCatalog::FindOnSearchPath(const std::string& what) {
    if (LooksLikePath(what)) {
        std::error_code ec;
        const fs::path library = fs::weakly_canonical(what, ec);
        const bool inside = !ec && std::any_of(searchPath_.begin(), searchPath_.end(), [&](const fs::path& dir) {
            std::error_code dirError;
            const fs::path folder = fs::weakly_canonical(dir, dirError);
            return !dirError && library.parent_path() == folder;
        });
        if (!inside)
            throw HostError("machine " + Quoted(what) + " is not in a machine folder; a song names machines by name "
                            "(tickrack list shows them) or by a path inside a folder given with --machines");
    }
    return Find(what);
}

// Every library file is loaded. A HostError becomes the entry's error text, while any other
// exception propagates.
std::vector<MachineCatalog::Listing> MachineCatalog::ListAll() {
    std::vector<Listing> all;
    for (const fs::path& dir : searchPath_) {
        for (const fs::path& file : LibraryFiles(dir)) {
            Listing entry{file, nullptr, {}};
            try {
                entry.library = LoadCached(file);
            } catch (const HostError& e) {
                entry.error = e.what();
            }
            all.push_back(std::move(entry));
        }
    }
    return all;
}

// readlink does not NUL-terminate, so the returned length bounds the string. The two parent_path
// calls strip the file name and its directory: /usr/bin/tickrack gives /usr.
fs::path MachinesBesideExecutable() {
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    // On failure, the relative "machines" resolves against the current directory.
    if (length <= 0) return fs::path("machines");
    const fs::path prefix = fs::path(std::string(buffer, static_cast<size_t>(length))).parent_path().parent_path();
    // Installed (cmake --install, the .deb): <prefix>/bin/tickrack, <prefix>/lib/tickrack/machines.
    std::error_code ec;
    const fs::path installed = prefix / "lib" / "tickrack" / "machines";
    if (fs::is_directory(installed, ec)) return installed;
    return prefix / "machines";  // the build tree: build/host/tickrack, build/machines
}

std::vector<fs::path> MachineSearchPath(const std::vector<std::string>& given) {
    std::vector<fs::path> path(given.begin(), given.end());
    path.push_back(MachinesBesideExecutable());
    return path;
}

}  // namespace tickrack::engine
