// tickrack run: one machine over one audio file, expressed as a song of one source, one
// machine and one output, so that it renders exactly like a song.
#include <cstdio>

#include "audio_file.h"
#include "commands.h"
#include "engine/host_error.h"
#include "output_file.h"
#include "engine/parameter_lookup.h"
#include "render_summary.h"
#include "song_render.h"
#include "standard_streams.h"

namespace tickrack::host {

using namespace tickrack::engine;

namespace {

Song SongForRun(HostSession& session, const RunRequest& request) {
    if (request.isFloat && request.bits && *request.bits != 32 && *request.bits != 64)
        throw UsageError("--float writes 32- or 64-bit samples; it cannot go with --bits " + std::to_string(*request.bits));
    const auto library = session.catalog.Find(request.machine);
    // Checks the input before anything else happens; standard input is opened once and read on
    // by the render.
    const auto input = std::make_shared<AudioReader>(request.input);

    Song song;
    song.timing = Timing{input->rate(), request.bpm, request.ticksPerBeat};
    // Only a stream's open reader is handed to the source, because standard input can be read just
    // once.
    song.sources.push_back(SourceSpec{"input", request.input, std::nullopt, input->isStream() ? input : nullptr});

    MachineSpec machine;
    machine.name = library->folder();
    machine.machine = library->path().string();
    machine.tracks = request.tracks;
    for (const std::string& a : request.attributes) {
        const SettingAtTick setting = ParseSetOption(a);
        // Looks for '@' only after the last '='. For example "Mode=3@16" is refused, while an '@'
        // inside the name alone is not.
        if (a.find('@', a.rfind('=')) != std::string::npos)
            throw HostError("--attr " + Quoted(a) + ": attributes are set before the render and take no @TICK");
        machine.attributes.emplace_back(setting.key, setting.value);
    }
    for (const std::string& s : request.settings) {
        const SettingAtTick setting = ParseSetOption(s);
        // Tick 0 values become the machine's starting parameters; each later one becomes its own
        // automation entry at that tick.
        if (setting.tick == 0)
            machine.parameters.emplace_back(setting.key, setting.value);
        else
            song.automation.push_back(AutomationSpec{setting.tick, machine.name, {{setting.key, setting.value}}, {}, {}});
    }
    for (const std::string& c : request.commands) {
        CommandSpec command;
        command.machine = machine.name;
        command.command = c;
        song.commands.push_back(command);
    }
    // A control machine makes no audio, so nothing is connected to it and the output stays silent.
    if (library->info().machineType != ControlMachine)
        song.connections.push_back(ConnectionSpec{"input", machine.name, 1.0});
    else
        session.console.Note(std::string(library->info().displayName) + " is a control machine and makes no audio; " +
                             StreamLabel(request.output, true) + " will hold silence");
    song.machines.push_back(std::move(machine));

    OutputSpec output;
    output.file = request.output;
    output.from = library->folder();
    std::string container = request.format.empty() ? ContainerForPath(request.output) : request.format;
    std::error_code ec;
    // Links are followed so that a link to a device or FIFO still counts as one; with `ec`, a
    // missing target is simply neither.
    const fs::path target = FollowLinks(request.output);
    if (container.empty() &&
        (IsStandardStream(request.output) || fs::is_character_file(target, ec) || fs::is_fifo(target, ec)))
        container = "wav";  // a device or pipe has no extension to go by
    if (container.empty())
        throw HostError("cannot tell the format of " + Quoted(request.output) + " from its name; give --format");
    // Starts from the input's own encoding in the chosen container. --float or --bits then
    // override it: for example, a 24-bit input with --bits 16 is written as 16-bit integer.
    AudioFormat format = FormatLike(input->format(), container);
    if (request.isFloat) format = AudioFormat{container, request.bits.value_or(32), true};
    else if (request.bits) format = AudioFormat{container, *request.bits, false};
    output.format = format;
    song.outputs.push_back(std::move(output));
    return song;
}

}  // namespace

int RunMachine(HostSession& session, const RunRequest& request) {
    // In JSON mode the console keeps its messages, and they reach the summary printed at the end
    // through RenderSummary.
    if (session.json) session.console.KeepInsteadOfPrinting();
    const Song song = SongForRun(session, request);
    // Set before the SongRender is constructed from these options.
    session.renderOptions.blockFrames = request.blockFrames;
    SongRender render(song, session.catalog, session.console, session.renderOptions);
    render.Run();
    // Outputs are moved into place only after the whole render has run.
    render.Commit();
    if (session.json) std::printf("%s\n", RenderSummary(render, session.console).dump(2).c_str());
    return 0;
}

}  // namespace tickrack::host
