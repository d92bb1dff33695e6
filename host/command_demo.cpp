// tickrack demo: writes the demo song into a folder and renders it there.
#include "commands.h"
#include "demo_song.h"
#include "engine/host_error.h"
#include "output_file.h"

namespace tickrack::host {

using namespace tickrack::engine;

namespace {
// The machines the demo tries, in chain order.
constexpr const char* DemoFolders[] = {"parametric_eq", "eq7", "orba", "two_pole_filter", "expander", "protection", "broadcast"};
}

int RunDemo(HostSession& session, const std::string& folder) {
    std::vector<std::shared_ptr<MachineLibrary>> built;
    for (const char* name : DemoFolders) {
        // Find throws HostError for a machine that is not built; each is caught on its own, so the
        // demo still runs with only some of them, or none.
        try {
            built.push_back(session.catalog.Find(name));
        } catch (const HostError&) {
            session.console.Note(std::string("demo: ") + name + " is not built; the demo goes without it");
        }
    }
    std::error_code ec;
    // The error_code form treats an existing folder as success; only a real failure becomes a
    // HostError.
    fs::create_directories(folder, ec);
    if (ec) throw HostError("cannot make the folder " + Quoted(folder) + ": " + ec.message());
    const fs::path songFile = fs::path(folder) / "demo.json";
    WriteFileAtomically(songFile, DemoSongJson(built));
    session.console.Note("wrote " + songFile.string() + " (render it again with: tickrack render " + songFile.string() + ")");
    // Renders the file just written, as `tickrack render` would: no output folder, no save,
    // default rules.
    return RenderSong(session, RenderRequest{songFile.string(), {}, false, {}, {}});
}

}  // namespace tickrack::host
