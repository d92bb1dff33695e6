// The render loop: ticks, blocks and the events between them.
#include "song_render.h"

#include <algorithm>

#include "engine/float_mode.h"
#include "interrupt_guard.h"
#include "platform/auxbus/auxbus.h"
#include "progress_line.h"
#include "engine/timing.h"

namespace tickrack::host {

using namespace tickrack::engine;

// Run reads ticks_ and frames_ afresh on every pass: a stream that ends, or an automatic tail that
// goes quiet, can lower them partway through and end the loop early.
void SongRender::Run() {
    {
        FloatModeScope floatMode(options_.flushDenormals);
        ProgressLine progress(options_.progress, frames_, master_.samplesPerSecond);
        const int64_t tickFrames = master_.samplesPerTick;
        stats_.Start();
        for (tick_ = 0; tick_ < ticks_; ++tick_) {
            InterruptGuard::Check();
            // The tick's events come before any machine's Tick, so automation set for a tick is in
            // place when that tick's values are taken.
            RunEvents(tick_);
            stats_.Lap(RenderStats::Host);
            for (size_t i = 0; i < order_.size(); ++i) {
                order_[i]->node().Tick();
                // Each machine's time goes to the part named by its position in order_, which
                // matches the names the constructor gave RenderStats.
                stats_.Lap(RenderStats::FirstMachine + static_cast<int>(i));
            }
            // For example, 1000 samples per tick puts tick 3 at frame 3000.
            const int64_t tickStart = tick_ * tickFrames;
            ForEachBlock(tickFrames, [&](int64_t offset, int frames) {
                if (!streams_.empty()) {
                    stats_.Lap(RenderStats::Host);
                    FindStreamEnds(tickStart + offset, frames);
                    stats_.Lap(RenderStats::Reading);
                }
                // A block that an audio file ends inside goes as two: the file's last frames,
                // then the rest, so that no machine takes the zeros after a file's end as input.
                for (int64_t at = tickStart + offset, end = at + frames; at < end;) {
                    // upper_bound gives the first end strictly after `at`, so an end the block was
                    // just cut at is passed over. With a block 3000..3256 and an end at 3100, this
                    // renders 100 frames, then 156.
                    const auto cut = std::upper_bound(fileEnds_.begin(), fileEnds_.end(), at);
                    const int64_t stop = cut != fileEnds_.end() && *cut < end ? *cut : end;
                    // framesLeft is zero or negative once `at` reaches past the song's end.
                    RenderBlock(static_cast<int>(stop - at), frames_ - at);
                    at = stop;
                }
            }, options_.blockFrames);
            // The last tick can run past frames_, so the progress is clamped to it.
            progress.Update(std::min(frames_, tickStart + tickFrames));
            // All four must hold: an automatic tail, every output quiet through this tick, the
            // tick starting at or after the base length, and no stream still open. The song then
            // ends at this tick's last frame, and ticks_ = tick_ + 1 stops the loop after the
            // increment.
            if (tail_.automatic && OutputsQuiet() && tickStart >= baseFrames_ && streams_.empty()) {
                frames_ = tickStart + tickFrames;
                ticks_ = tick_ + 1;
                tailEndedQuiet_ = true;
            }
        }
        // Automation beyond a length that settled early never comes to pass.
        while (nextEvent_ < events_.size() && events_[nextEvent_].tick != EndTick) ++nextEvent_;
        RunEvents(EndTick);  // the commands given for the end
        stats_.Lap(RenderStats::Host);
    }
    WarnOfRenderFaults();
    FailIfStrict();
}

// Every sink is finished and every text written and closed before any file is moved.
// CommitTogether then moves them all in one step.
void SongRender::Commit() {
    InterruptGuard::Check();
    std::vector<OutputFile*> files;
    for (auto& sink : sinks_) {
        sink->Finish();
        files.push_back(&sink->file());
    }
    for (auto& t : textOutputs_) {
        t->file.WriteAll(t->text);
        t->file.Close();
        files.push_back(&t->file);
    }
    InterruptGuard::Check();
    CommitTogether(files);
    for (auto& sink : sinks_) console_.Note(sink->Summary(master_.samplesPerSecond));
    for (auto& t : textOutputs_) console_.Note("wrote " + t->file.path().string());
    if (stats_.enabled() && !console_.keeping()) {  // a JSON summary carries the numbers instead
        std::string report = stats_.Report(static_cast<double>(frames_) / master_.samplesPerSecond);
        report.pop_back();  // Note ends the line
        console_.Note(report);
    }
}

// i advances only while a stream still has a full block waiting. A stream that ends is erased
// instead, so the same i then names the next stream. For example, at 5000 with 256 frames, a Peek
// of 40 adds the end 5040 to fileEnds_ in sorted place.
void SongRender::FindStreamEnds(int64_t at, int frames) {
    for (size_t i = 0; i < streams_.size();) {
        const int waiting = streams_[i]->Peek(frames);
        if (waiting == frames) {
            ++i;
            continue;
        }
        const int64_t end = at + waiting;
        fileEnds_.insert(std::upper_bound(fileEnds_.begin(), fileEnds_.end(), end), end);  // capacity reserved
        filesFrames_ = std::max(filesFrames_, end);
        streams_.erase(streams_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Once the last stream is gone, the length becomes the longest file end seen. filesFrames_
    // already holds the non-stream files from SetUpLength. SettleLength then lowers frames_ and
    // ticks_, and Run's loop sees the new values.
    if (streams_.empty() && lengthFromStreams_) {
        baseFrames_ = filesFrames_;
        SettleLength();
    }
}

bool SongRender::OutputsQuiet() {
    bool quiet = true;
    // TakePeak is called before the && so that every sink's peak is taken each tick, not only up
    // to the first loud one.
    for (auto& sink : sinks_) quiet = sink->TakePeak() < AutoTailQuietLevel && quiet;
    return quiet;
}

// Blocks go in a fixed order: sources produce, aux feeds are filled, machines render in order_,
// sinks write, and then the aux block ends.
void SongRender::RenderBlock(int frames, int64_t framesLeft) {
    stats_.Lap(RenderStats::Host);
    for (auto& source : sources_) source->Produce(frames);
    auxBus_.FeedBlock(frames);
    stats_.Lap(RenderStats::Reading);
    for (size_t i = 0; i < order_.size(); ++i) {
        order_[i]->Render(frames);
        stats_.Lap(RenderStats::FirstMachine + static_cast<int>(i));
    }
    // The last tick may reach past the song's end: its extra frames are rendered, not written.
    const int written = framesLeft < frames ? static_cast<int>(std::max<int64_t>(framesLeft, 0)) : frames;
    if (written > 0)
        for (auto& sink : sinks_) sink->Write(written);
    stats_.Lap(RenderStats::Writing);
    auxBus_.EndBlock();
}

// Attribute writes are collected, and each machine changed is told AttributesChanged once. That
// happens before the next event of another kind and at the end of the tick, so a machine sees all
// of a tick's attributes before its commands and parameter values.
void SongRender::RunEvents(int64_t tick) {
    std::vector<MachineStage*> attributesChanged;
    const auto flushAttributes = [&] {
        for (MachineStage* stage : attributesChanged) stage->node().AttributesChanged();
        attributesChanged.clear();
    };
    // nextEvent_ persists between calls, so each event runs once, at the first call for its tick.
    for (; nextEvent_ < events_.size() && events_[nextEvent_].tick == tick; ++nextEvent_) {
        const Event& e = events_[nextEvent_];
        if (e.kind != Event::Attribute) flushAttributes();
        switch (e.kind) {
            case Event::DropAux: AB_DropChannel(e.value); break;
            case Event::Tracks: e.stage->node().SetTrackCount(e.value); break;
            case Event::Attribute:
                e.stage->node().SetAttribute(e.index, e.value);
                if (std::find(attributesChanged.begin(), attributesChanged.end(), e.stage) == attributesChanged.end())
                    attributesChanged.push_back(e.stage);
                break;
            case Event::Command: RunCommand(e); break;
            case Event::Parameter: e.stage->node().parameters().Set(e.index, e.track, e.value); break;
        }
    }
    flushAttributes();
}

void SongRender::RunCommand(const Event& event) {
    // runningCommand_ lets ChooseAuxChannel, called back by the aux bus during the command, give
    // that command's own answer.
    runningCommand_ = &event;
    if (event.output != nullptr) console_.StartCapture();
    event.stage->node().Command(event.index);
    if (event.output != nullptr) event.output->text += console_.TakeCapture();
    runningCommand_ = nullptr;
}

// The answer comes from the running command's auxAnswer first, then the render options, and
// otherwise the channel already chosen.
int SongRender::ChooseAuxChannel(int current) const {
    if (runningCommand_ != nullptr && runningCommand_->auxAnswer) return *runningCommand_->auxAnswer;
    if (options_.auxChannel) return *options_.auxChannel;
    return current;
}

// SaveStates follows stages_, which is song order, not render order.
SavedStates SongRender::SaveStates() {
    SavedStates states;
    for (const auto& stage : stages_) states.emplace_back(stage->name(), stage->node().Save());
    return states;
}

}  // namespace tickrack::host
