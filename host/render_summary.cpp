/*
 * Builds the --json summary of a committed render. It adds one entry per output sink from its
 * writer's counters and its format, then the texts, notes and warnings the console kept, and a
 * stats section only when statistics were enabled.
 */
#include "render_summary.h"

#include "standard_streams.h"

namespace tickrack::host {

using Json = nlohmann::ordered_json;

Json RenderSummary(const SongRender& render, const engine::Console& console) {
    const double rate = render.samplesPerSecond();
    Json outputs = Json::array();
    for (const OutputSink* sink : render.sinks()) {
        const AudioWriter& w = sink->writer();
        // An output's seconds come from the frames its writer actually wrote, at the render's
        // rate; e.g. 132300 frames at 44100 Hz give 3.0.
        outputs.push_back(Json{{"file", StreamLabel(w.path(), true)},
                               {"format", sink->format().container},
                               {"bits", sink->format().bits},
                               {"float", sink->format().isFloat},
                               {"rf64", w.isRf64()},
                               {"channels", w.channels()},
                               {"rate", render.samplesPerSecond()},
                               {"frames", w.framesWritten()},
                               {"seconds", static_cast<double>(w.framesWritten()) / rate},
                               {"clipped_samples", w.clippedSamples()}});
    }
    Json texts = Json::array();
    // Each kept text is a heading and its text, emitted as from and text in the order kept().texts
    // holds them.
    for (const auto& [heading, text] : console.kept().texts) texts.push_back(Json{{"from", heading}, {"text", text}});
    Json summary{{"outputs", outputs},
                 {"texts", texts},
                 {"notes", console.kept().notes},
                 {"warnings", console.kept().warnings}};
    if (render.stats().enabled()) {
        // The audio length for the stats comes from the render's frame count, not from any
        // output's writer.
        const double audio = static_cast<double>(render.frames()) / rate;
        Json parts = Json::array();
        for (const RenderStats::Row& row : render.stats().Rows(audio))
            parts.push_back(Json{{"part", row.name},
                                 {"seconds", row.seconds},
                                 {"share", row.share},
                                 {"real_time_factor", row.realTimeFactor}});
        summary["stats"] = Json{{"audio_seconds", audio}, {"seconds", render.stats().TotalSeconds()}, {"parts", parts}};
    }
    return summary;
}

}  // namespace tickrack::host
