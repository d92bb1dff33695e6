/*
 * Exposes render_song to Python. Song rules are built from the arguments, then the song is parsed
 * from the given text or loaded from its file. The render runs with the Python lock released and
 * the shared host object lock held, and its console and broadcast log write into in-memory
 * StringFiles. Afterwards each output file is read back into a float32 array and returned in a
 * dict with the collected texts, broadcast log, warning lines, saved states and sample rate.
 */
#include "song_binding.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/console.h"
#include "engine/machine_library.h"
#include "host/audio_file.h"
#include "host/song_json.h"
#include "host/song_render.h"
#include "host/song_rules.h"
#include "rack.h"
#include "string_file.h"

namespace py = pybind11;

namespace tickrack::python {

namespace {

using namespace tickrack::host;

// An output file as written, back at array scale: (channels, frames) float32.
py::array ReadOutput(const fs::path& path) {
    AudioReader reader(path);
    const int channels = reader.channels();
    const int64_t frames = reader.frames();
    py::array_t<float> result({py::ssize_t{channels}, py::ssize_t{frames}});
    auto out = result.mutable_unchecked<2>();
    // The file is read in blocks of interleaved frames and de-interleaved into rows; a read
    // returning zero or less ends the loop, leaving any later columns of the array unwritten.
    std::vector<float> block(2 * MaxBlockFrames);
    for (int64_t at = 0; at < frames;) {
        const int got = reader.Read(block.data(), MaxBlockFrames);
        if (got <= 0) break;
        for (int f = 0; f < got; ++f)
            for (int c = 0; c < channels; ++c) out(c, at + f) = block[f * channels + c] / HostFullScale;
        at += got;
    }
    return std::move(result);
}

py::dict RenderSong(const std::optional<std::string>& text, const std::string& songPath, const std::string& outDir,
                    bool allowAnyPath, const std::vector<std::string>& limits, const std::vector<std::string>& machines,
                    bool ftz, std::optional<int> auxChannel, bool strict) {
    SongRules rules;
    rules.allowAnyPath = allowAnyPath;
    // Each limit string is applied through SetSongLimit before the song is read, so parsing or
    // loading sees all of them.
    for (const std::string& limit : limits) SetSongLimit(rules.limits, limit);
    // Both branches take outDir and the rules.
    const Song song = text ? ParseSong(*text, songPath, outDir, rules) : LoadSong(songPath, outDir, rules);

    StringFile out, err, broadcast;
    Console console(out.file(), err.file());
    MachineCatalog catalog(SearchPath(machines));
    RenderOptions options;
    options.flushDenormals = ftz;
    options.progress = false;
    options.auxChannel = auxChannel;
    options.broadcastLog = broadcast.file();
    options.strict = strict;
    SavedStates states;
    int rate = 0;
    {
        py::gil_scoped_release release;
        // This lock is taken after the Python lock is released, and the SongRender is declared
        // after it, so the render is destroyed before the lock is let go; Rack menu commands and
        // other song renders wait meanwhile.
        std::lock_guard<std::mutex> bus(SharedHostObjects());
        SongRender render(song, catalog, console, options);
        render.Run();
        render.Commit();
        states = render.SaveStates();
        rate = song.timing.rate;
    }
    py::dict outputs;
    // Output files are read only after the render scope has ended and Commit has run; keys are the
    // output paths as strings.
    for (const OutputSpec& o : song.outputs) outputs[py::str(o.file.string())] = ReadOutput(o.file);
    py::dict saved;
    for (const auto& [name, bytes] : states)
        saved[py::str(name)] = py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Everything the console wrote to its error stream, split into lines with the warning prefix
    // removed.
    const std::vector<std::string> warnings = WarningLines(err.Take());
    py::dict result;
    result["outputs"] = outputs;
    result["texts"] = out.Take();
    result["broadcast"] = broadcast.Take();
    result["warnings"] = warnings;
    result["states"] = saved;
    result["rate"] = rate;
    return result;
}

}  // namespace

void BindSongs(py::module_& m) {
    m.def("render_song", &RenderSong, py::arg("text"), py::arg("path"), py::arg("out_dir"), py::arg("allow_any_path"),
          py::arg("limits"), py::arg("machines"), py::arg("ftz"), py::arg("aux_channel"), py::arg("strict"));
}

}  // namespace tickrack::python
