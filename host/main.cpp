// tickrack: a headless host for the machines. Commands: list, info, run, render, demo, and
// completion and manpage, which describe the command line itself.
#include <cstdio>
#include <exception>

#include <CLI/CLI.hpp>

#include "cli_docs.h"
#include "commands.h"
#include "engine/host_error.h"
#include "interrupt_guard.h"
#include "standard_streams.h"
#include "tail.h"

using namespace tickrack::host;

namespace {

// "tickrack: <what went wrong> (tickrack run --help shows the usage)", for the command that was
// being read when the command line stopped making sense.
int UsageFailure(const CLI::App& app, const std::string& message) {
    // Appends the name of each command that was parsed, giving "tickrack run" when the error came
    // while reading run, and only "tickrack" when no command was reached.
    std::string help = "tickrack";
    for (const CLI::App* command : app.get_subcommands()) help += " " + command->get_name();
    std::fprintf(stderr, "tickrack: %s (%s --help shows the usage)\n", message.c_str(), help.c_str());
    // A malformed command line ends with UsageStatus, which keeps it apart from BadInputStatus
    // used for failures once a command runs.
    return UsageStatus;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"tickrack: loads machine libraries and renders audio through them, tick by tick."};
    // Exactly one command must be given; none, or two, is a parse error reported through
    // UsageFailure.
    app.require_subcommand(1);
    // Lets options unknown to a subcommand fall through to the top-level app, so global options
    // such as --json may follow the command name.
    app.fallthrough();

    GlobalOptions global;
    // Without extra arguments each occurrence takes exactly one folder, so in "--machines dir
    // MACHINE" the MACHINE stays a positional argument.
    app.add_option("--machines", global.machineDirs,
                   "Folder to search for machine libraries (repeatable); searched before <tickrack's folder>/../machines "
                   "(installed: <prefix>/lib/tickrack/machines)")
        ->allow_extra_args(false);
    app.add_option("--broadcast-log", global.broadcastLog,
                   "Write the broadcast commands received to FILE instead of standard output");
    app.add_flag("--no-ftz", global.exactFloats,
                 "Leave flush-to-zero and denormals-are-zero off while rendering (plain IEEE arithmetic)");
    app.add_flag("--no-progress", global.noProgress, "No progress line, even on a terminal");
    app.add_option("--aux-channel", global.auxChannel,
                   "Channel to answer when a machine asks for an aux-bus channel and the song gives none (-1: none)");
    app.add_flag("--strict", global.strict,
                 "Treat warnings as errors: a render that warned writes nothing and exits with status 1");
    app.add_option("--tail", global.tail,
                   "SECONDS or auto: render on after the inputs end (sources give silence) so that ringing and releases are "
                   "not cut off; auto stops once every output has stayed below -120 dBFS for a whole tick (run, render; "
                   "instead of a song's \"tail\")")
        ->check([](const std::string& text) {
            // ParseTail runs here only to validate the text. CLI11 takes an empty string as
            // acceptance and any other string as the error message; global.tail keeps the raw
            // text.
            try {
                ParseTail(text, "--tail");
                return std::string();
            } catch (const std::exception& e) {
                return std::string(e.what());
            }
        });
    app.add_flag("--stats", global.stats,
                 "After the render, print where the time went: per machine, reading and writing (run, render)");
    app.add_flag("--json", global.json,
                 "Print as JSON: list and info their whole text; run and render their summary (outputs, clipping, "
                 "warnings, machine texts)");
    // TICKRACK_VERSION is joined to the literal at compile time, so --version prints "tickrack "
    // followed by it.
    app.set_version_flag("--version", "tickrack " TICKRACK_VERSION);

    app.add_subcommand("list", "List the machines found on the search path");

    std::string infoMachine;
    CLI::App* info = app.add_subcommand("info", "Show a machine's parameters, value texts, attributes and menu");
    // Required: a missing MACHINE fails the parse and goes through UsageFailure.
    info->add_option("MACHINE", infoMachine, "Folder name, short name, display name or path")->required();

    RunRequest run;
    CLI::App* runCommand = app.add_subcommand("run", "Run one audio file through one machine");
    runCommand->add_option("MACHINE", run.machine, "Folder name, short name, display name or path")->required();
    runCommand->add_option("IN", run.input, "Input audio file (mono or stereo); - reads standard input as it comes")
        ->required();
    runCommand->add_option("OUT", run.output,
                           "Output audio file, written only when the render succeeds; - writes standard output as it "
                           "renders (all messages then go to standard error)")
        ->required();
    runCommand->add_option("--set", run.settings,
                           "NAME=VALUE or NAME=VALUE@TICK: a parameter value from tick 0 or from TICK on. NAME is a "
                           "parameter's name or index; a track parameter takes NAME[TRACK] (default track 0). VALUE is "
                           "raw (decimal or 0x hex) or a text on the machine's own scale as `info` shows it, e.g. "
                           "\"-20 dB\" or Highpass: the nearest value with that unit is taken (repeatable)")
        ->allow_extra_args(false);
    runCommand->add_option("--attr", run.attributes, "NAME=VALUE: an attribute, set before the machine starts (repeatable)")
        ->allow_extra_args(false);
    runCommand->add_option("--tracks", run.tracks, "Number of tracks (default: the machine's minimum)");
    runCommand->add_option("--command", run.commands,
                           "Menu entry (text or index) to run after the render, e.g. \"Show analysis\" (repeatable)")
        ->allow_extra_args(false);
    runCommand->add_option("--bpm", run.bpm, "Beats per minute (default 120)");
    runCommand->add_option("--tpb", run.ticksPerBeat, "Ticks per beat (default 4)");
    runCommand->add_option("--format", run.format, "Output container: wav, aiff, flac, w64, caf or au (default: OUT's extension)");
    runCommand->add_option("--bits", run.bits, "Output bit depth: 8, 16, 24 or 32 (default: the input's)");
    runCommand->add_flag("--float", run.isFloat, "Write float samples (32-bit; --bits 64 for double)");
    // Values outside 1..256 are rejected while parsing, before any machine is loaded.
    runCommand->add_option("--block-frames", run.blockFrames,
                           "Longest processing block, 1..256 (default 256): cuts blocks as a host that calls with "
                           "N frames does, e.g. lv2apply's 1")
        ->check(CLI::Range(1, 256));

    RenderRequest renderRequest;
    CLI::App* render = app.add_subcommand("render", "Render a song file (JSON)");
    render->add_option("SONG", renderRequest.song, "The song file")->required();
    render->add_option("--out", renderRequest.outputFolder,
                       "Folder that relative output names are taken from (default: the song's folder; made if missing)");
    CLI::Option* save =
        render->add_flag("--save", renderRequest.save, "Write each machine's saved state back into the song file after the render");
    // With excludes, giving both --save and --save-as is a parse error.
    render->add_option("--save-as", renderRequest.saveAs, "Write the song with the machines' saved state to FILE instead")
        ->excludes(save);
    render->add_flag("--allow-any-path", renderRequest.rules.allowAnyPath,
                     "Let the song write outputs and command texts outside the output folder (only for a song you trust)");
    // Kept as raw NAME=VALUE texts and applied only inside the try below, so a malformed limit is
    // reported like any other command error.
    std::vector<std::string> limits;
    render->add_option("--limit", limits,
                       "NAME=VALUE: raise a limit on what the song may ask for: hours (24), sources (256), machines (256), "
                       "connections (4096), state-bytes (1048576) (repeatable)")
        ->allow_extra_args(false);

    // The default is also what a run without --out uses.
    std::string demoFolder = "out/demo";
    CLI::App* demo = app.add_subcommand("demo", "Render the built-in demo song through every machine that is built");
    demo->add_option("--out", demoFolder, "Folder for the demo's song, outputs and analysis report (default out/demo)");

    std::string shell;
    CLI::App* completion =
        app.add_subcommand("completion", "Print a shell completion script for the commands and the machines found");
    // IsMember rejects any shell other than bash or zsh at parse time.
    completion->add_option("SHELL", shell, "bash or zsh")->required()->check(CLI::IsMember({"bash", "zsh"}));
    CLI::App* manpage = app.add_subcommand("manpage", "Print the man page (roff), made from this help");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 reports --help and --version as a ParseError carrying the success code; app.exit
        // prints the text and returns that code.
        if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(e);  // --help, --version
        return UsageFailure(app, e.what());
    }

    // While a command runs no signal leaves a temporary file behind; one that asked to stop
    // ends the process by the same signal once everything is cleaned up.
    int status = BadInputStatus;
    {
        // Scoped so that the session, the output files and the guard are all destroyed, and the
        // temporaries removed, before the signal is raised again below.
        InterruptGuard signals;
        try {
            // An exception from here on is caught below: a UsageError gets the usage hint, and
            // anything else gets a one-line message.
            for (const std::string& limit : limits) SetSongLimit(renderRequest.rules.limits, limit);
            // Audio on standard output: from here on everything else printed goes to standard error.
            if (runCommand->parsed() && IsStandardStream(run.output)) ReserveStandardOutputForAudio();
            HostSession session(global);
            // Only one of these branches runs, because require_subcommand(1) allows a single
            // command. list is tested with got_subcommand, the others with parsed(); both ask
            // whether that command was given.
            if (app.got_subcommand("list")) status = ListMachines(session, global.json);
            if (info->parsed()) status = ShowMachineInfo(session, infoMachine, global.json);
            if (runCommand->parsed()) status = RunMachine(session, run);
            if (render->parsed()) status = RenderSong(session, renderRequest);
            if (demo->parsed()) status = RunDemo(session, demoFolder);
            if (completion->parsed()) {
                // The completion script includes the machines found, which is why it needs the
                // session's catalog.
                std::fputs(CompletionScript(app, session.catalog, shell).c_str(), stdout);
                status = 0;
            }
            if (manpage->parsed()) {
                std::fputs(ManPage(app, TICKRACK_VERSION).c_str(), stdout);
                status = 0;
            }
        } catch (const UsageError& e) {
            // Anything else, including the HostError that InterruptGuard::Check throws after a
            // stop request, prints one line and ends with BadInputStatus.
            status = UsageFailure(app, e.what());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "tickrack: %s\n", e.what());
            status = BadInputStatus;
        }
    }
    // Reached after the scope has closed and everything is cleaned up. A received stop signal ends
    // the process by that signal, so the parent sees it, and the status is not returned.
    if (InterruptGuard::Received() != 0) InterruptGuard::Reraise(InterruptGuard::Received());
    return status;
}
