// tickrack render: a song file, and its machines' saved state written back on request.
#include "commands.h"
#include "host_error.h"
#include "song_json.h"
#include "song_render.h"

namespace tickrack::host {

int RenderSong(HostSession& session, const RenderRequest& request) {
    if (!request.outputFolder.empty()) {
        std::error_code ec;
        fs::create_directories(request.outputFolder, ec);
        if (ec) throw HostError("cannot make the folder " + Quoted(request.outputFolder) + ": " + ec.message());
    }
    const Song song = LoadSong(request.song, request.outputFolder);
    SongRender render(song, session.catalog, session.console, session.renderOptions);
    render.Run();
    if (request.save || !request.saveAs.empty()) {
        const fs::path destination = request.saveAs.empty() ? fs::path(request.song) : fs::path(request.saveAs);
        WriteStatesIntoSong(request.song, destination, render.SaveStates());
        session.console.Note("saved the machines' state into " + destination.string());
    }
    return 0;
}

}  // namespace tickrack::host
