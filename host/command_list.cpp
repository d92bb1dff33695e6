// tickrack list and tickrack info, as text or as JSON.
#include <cstdio>

#include "commands.h"
#include "descriptor_printer.h"
#include "engine/machine_node.h"
#include "machine_json.h"

namespace tickrack::host {

using namespace tickrack::engine;

int ListMachines(HostSession& session, bool json) {
    if (json) {
        const auto list = MachineListJson(session.catalog);
        // Skipped libraries go to standard error, so standard output holds nothing but the one
        // JSON document.
        for (const auto& skipped : list["skipped"])
            std::fprintf(stderr, "tickrack: skipped %s\n", skipped.get<std::string>().c_str());
        std::printf("%s\n", list.dump(2).c_str());
        return 0;
    }
    std::string path;
    // Directories are joined with ", ", with no separator before the first.
    for (const fs::path& dir : session.catalog.searchPath()) path += (path.empty() ? "" : ", ") + dir.string();
    std::printf("Search path: %s\n\n", path.c_str());
    std::printf("%-18s %-8s %-4s %-12s %s\n", "FOLDER", "TYPE", "VER", "SHORT NAME", "DISPLAY NAME (AUTHOR)");
    int found = 0;
    for (const auto& entry : session.catalog.ListAll()) {
        // An entry with no library failed to load; it is reported with its error and not counted,
        // so `found` counts only machines that load.
        if (!entry.library) {
            std::fprintf(stderr, "tickrack: skipped %s\n", entry.error.c_str());
            continue;
        }
        const MachineInfo& info = entry.library->info();
        std::printf("%-18s %-8s %-4d %-12s %s (%s)\n", entry.library->folder().c_str(),
                    info.machineType == ControlMachine ? "control" : "effect", info.interfaceVersion, info.shortName,
                    info.displayName, info.author != nullptr ? info.author : "");
        ++found;
    }
    if (found == 0) std::printf("(no machines found; build them, or give --machines DIR)\n");
    return 0;
}

int ShowMachineInfo(HostSession& session, const std::string& machine, bool json) {
    // Built once from a default Timing. It is static so the MasterInfo whose address the node
    // keeps lives past every node.
    static const MasterInfo master = MakeMasterInfo(Timing{});
    MachineNode node(machine, session.catalog.Find(machine), &master, session.console);
    node.Init(nullptr);
    // A machine with tracks is given its minimum track count, so that its track parameters exist
    // before their values are described.
    if (node.info().maxTrackCount > 0) node.SetTrackCount(node.info().minTrackCount);
    if (json) std::printf("%s\n", MachineJson(node).dump(2).c_str());
    else std::fputs(DescribeMachine(node).c_str(), stdout);
    return 0;
}

}  // namespace tickrack::host
