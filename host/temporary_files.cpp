/*
 * Creates temporary output files beside their targets and lists their names in a fixed 64-slot
 * table. A slot moves from Free to Filling to Listed through atomics. RemoveTemporariesFromSignal
 * unlinks only Listed slots, so it never reads a name still being written.
 */
#include "temporary_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <system_error>

#include "engine/host_error.h"

namespace tickrack::host {

using namespace tickrack::engine;

namespace {

// A fixed table: a signal handler reads it, so nothing in it may be allocated or freed.
// A slot is claimed (state Filling), its name written, then published (state Listed).
constexpr int MaxTemporaries = 64;
enum SlotState : int { Free, Filling, Listed };
struct Slot {
    std::atomic<int> state{Free};
    // A name is stored only when it is shorter than PATH_MAX, which leaves room for the
    // terminator.
    char name[PATH_MAX];
};
Slot slots[MaxTemporaries];
// The counter together with getpid makes names differ across calls and across processes.
std::atomic<unsigned> counter{0};

}  // namespace

void ListTemporary(const std::filesystem::path& path) {
    const std::string name = path.string();
    if (name.size() >= PATH_MAX) return;  // too long to list; removed by the normal path only
    for (Slot& slot : slots) {
        int expected = Free;
        // Compare-exchange keeps two threads from claiming one slot. When all 64 slots are taken,
        // the name is not listed.
        if (!slot.state.compare_exchange_strong(expected, Filling)) continue;
        std::memcpy(slot.name, name.c_str(), name.size() + 1);
        // Storing Listed after the copy publishes a complete name.
        slot.state.store(Listed);
        return;
    }
}

int CreateTemporaryBeside(const std::filesystem::path& path, unsigned mode, std::filesystem::path& created) {
    const std::filesystem::path folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    // For example, "out/mix.wav" with pid 42 and counter 0 gives "out/.mix.wav.tickrack-42-0.tmp".
    const std::string stem = "." + path.filename().string() + ".tickrack-" + std::to_string(getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate = folder / (stem + std::to_string(counter++) + ".tmp");
        // O_EXCL together with O_NOFOLLOW makes open fail on an existing file or link instead of
        // opening it.
        const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0) {
            created = candidate;
            ListTemporary(candidate);
            return fd;
        }
        const int error = errno;
        // Only a name clash tries the next number. Any other error throws at once, and 100 clashes
        // give up.
        if (error != EEXIST)
            throw HostError("cannot write " + Quoted(path.string()) + ": " + std::generic_category().message(error));
    }
    throw HostError("cannot write " + Quoted(path.string()) + ": no free temporary name in " + Quoted(folder.string()));
}

void ForgetTemporary(const std::filesystem::path& path) {
    const std::string name = path.string();
    for (Slot& slot : slots) {
        // Only Listed slots match, and only the first match is freed.
        if (slot.state.load() != Listed || name != slot.name) continue;
        // Freeing a slot removes no file.
        slot.state.store(Free);
        return;
    }
}

void RemoveTemporariesFromSignal() {
    for (Slot& slot : slots)
        if (slot.state.load() == Listed) unlink(slot.name);
}

}  // namespace tickrack::host
