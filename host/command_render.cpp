// tickrack render: a song file, and its machines' saved state written back on request.
#include <cstdio>

#include "commands.h"
#include "engine/host_error.h"
#include "song_json.h"
#include "render_summary.h"
#include "song_render.h"

namespace tickrack::host {

using namespace tickrack::engine;

int RenderSong(HostSession& session, const RenderRequest& request) {
    if (session.json) session.console.KeepInsteadOfPrinting();
    if (!request.outputFolder.empty()) {
        std::error_code ec;
        fs::create_directories(request.outputFolder, ec);
        if (ec) throw HostError("cannot make the folder " + Quoted(request.outputFolder) + ": " + ec.message());
    }
    const Song song = LoadSong(request.song, request.outputFolder, request.rules);
    SongRender render(song, session.catalog, session.console, session.renderOptions);
    // The song with the saved state is an output like the others: its destination is checked
    // before the render, and it is written together with them.
    SongRender::TextOutput* saved = nullptr;
    if (request.save || !request.saveAs.empty())
        saved = &render.AddTextOutput(request.saveAs.empty() ? fs::path(request.song) : fs::path(request.saveAs));
    render.Run();
    if (saved != nullptr) saved->text = SongTextWithStates(request.song, render.SaveStates());
    render.Commit();
    if (saved != nullptr) session.console.Note("saved the machines' state into " + saved->file.path().string());
    if (session.json) std::printf("%s\n", RenderSummary(render, session.console).dump(2).c_str());
    return 0;
}

}  // namespace tickrack::host
