// What a render warns of: doubts found while setting a song up, faults met while rendering,
// and --strict, which turns any warning into a failed render.
#include <map>
#include <set>
#include <tuple>

#include "engine/host_error.h"
#include "song_render.h"
#include "standard_streams.h"

namespace tickrack::host {

using namespace tickrack::engine;

// WarnOfSetUpDoubts first reports each source whose header promises more frames than the file
// holds. It then replays events_ in order, keeping each stage's current track count, and flags a
// track parameter aimed at a track at or beyond that count.
void SongRender::WarnOfSetUpDoubts() {
    for (const auto& source : sources_)
        if (!source->truncation().empty())
            console_.Warn(source->label() + " is shorter than its header says (" + source->truncation() + "); only the " +
                          Counted(source->fileFrames(), "frame") + " it holds are read");

    // A track value at a tick where the machine has fewer tracks goes out only if the track
    // comes into use later. Events run in tick order, track counts before values.
    std::map<const MachineStage*, int> tracks;
    // Each stage starts at its node's present track count. Tracks events met later in the loop
    // replace it, so every Parameter event is judged against the count in force at its own tick.
    for (const auto& stage : stages_) tracks[stage.get()] = stage->node().trackCount();
    std::set<std::tuple<const MachineStage*, int, int>> warned;
    for (const Event& e : events_) {
        // This runs before the Parameter test. A Tracks event therefore updates the count and is
        // then skipped by the `continue` below.
        if (e.kind == Event::Tracks) tracks[e.stage] = e.value;
        if (e.kind != Event::Parameter) continue;
        const MachineInfo& info = e.stage->node().info();
        const int count = tracks[e.stage];
        // Global parameters never depend on the track count. A track value passes when its track
        // is below the count: with 2 tracks, track 1 passes and track 3 is flagged.
        if (e.index < info.globalParameterCount || e.track < count) continue;
        // The set holds (stage, parameter, track). A repeated value for the same triple at a later
        // tick gives no second warning.
        if (!warned.emplace(e.stage, e.index, e.track).second) continue;
        // The message names the count the track needs, which is track + 1. For example, track 3
        // needs a count of 4.
        console_.Warn(e.stage->node().label() + ": " + Quoted(std::string(info.parameterTable[e.index]->name) + "[" +
                                                              std::to_string(e.track) + "]") +
                      " at tick " + std::to_string(e.tick) + ": the machine has " + Counted(count, "track") +
                      " then, so track " + std::to_string(e.track) + " gets the value only once the track count reaches " +
                      std::to_string(e.track + 1));
    }
}

// WarnOfRenderFaults reports what rendering ran into. This covers an automatic tail cut off at its
// limit, WAV headers whose announced length was not met, and sources or stages that produced NaN
// or infinity.
void SongRender::WarnOfRenderFaults() {
    if (tail_.automatic && !tailEndedQuiet_)
        console_.Warn("--tail auto: the outputs were still above -120 dBFS " + std::to_string(static_cast<int>(AutoTailLimitSeconds)) +
                      " s after the end; the tail stops there");
    for (const auto& sink : sinks_) {
        const AudioWriter& w = sink->writer();
        // A negative announcedFrames means the header announced no length, so nothing is compared.
        if (w.announcedFrames() >= 0 && w.announcedFrames() != w.framesWritten())
            console_.Warn(StreamLabel(w.path(), true) + ": its WAV header announced " +
                          Counted(w.announcedFrames(), "frame") + " but " + std::to_string(w.framesWritten()) +
                          " were written (the input ended early)");
    }
    for (const auto& source : sources_) {
        const NonFiniteGuard& bad = source->nonFinite();
        if (bad.count() > 0) console_.Warn(NonFiniteSourceWarning(source->label(), bad.count(), bad.firstFrame()));
        // shortReadAt stays -1 unless a read ended inside the length the header gives.
        if (source->shortReadAt() >= 0)
            console_.Warn(source->label() + " ended after " + std::to_string(source->shortReadAt()) + " of the " +
                          Counted(source->fileFrames(), "frame") + " its header gives; the rest is silence");
    }
    for (const auto& stage : stages_) {
        const NonFiniteGuard& bad = stage->nonFinite();
        if (bad.count() == 0) continue;
        // A stage's first bad frame is turned into a tick by integer division. For example, frame
        // 1000 at 441 samples per tick is tick 2.
        console_.Warn(NonFiniteOutputWarning(stage->node().label(), bad.count(),
                                             bad.firstFrame() / master_.samplesPerTick));
    }
}

// FailIfStrict counts only the warnings the console has issued by the time it is called. Warnings
// issued afterwards do not make it fail.
void SongRender::FailIfStrict() const {
    if (options_.strict && console_.warnings() > 0)
        throw HostError("--strict and " + Counted(console_.warnings(), "warning") + ": nothing written");
}

}  // namespace tickrack::host
