// tickrack render: a song file, and its machines' saved state written back on request.
#include "commands.h"
#include "song_json.h"
#include "song_render.h"

namespace tickrack::host {

int RenderSong(HostSession& session, const std::string& songFile, bool save, const std::string& saveAs) {
    const Song song = LoadSong(songFile);
    SongRender render(song, session.catalog, session.console, session.renderOptions);
    render.Run();
    if (save || !saveAs.empty()) {
        const fs::path destination = saveAs.empty() ? fs::path(songFile) : fs::path(saveAs);
        WriteStatesIntoSong(songFile, destination, render.SaveStates());
        session.console.Note("saved the machines' state into " + destination.string());
    }
    return 0;
}

}  // namespace tickrack::host
