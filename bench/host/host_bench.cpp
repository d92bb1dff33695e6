// Rendering speed of tickrack's engine: ten seconds of test signals through a chain of
// machines, with flush-to-zero on (the default) and off, and the engine alone (a flat EQ-7,
// the cheapest pass). Items are frames; compare with 44100 frames per second of real time.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "engine/console.h"
#include "engine/machine_library.h"
#include "song_json.h"
#include "song_render.h"

using namespace tickrack::host;
using namespace tickrack::engine;

namespace {

// Ten seconds of a 110 Hz tone and half-amplitude hiss, both fed into a four-track Parametric EQ,
// then through the 2p Filter at CutOff 80 into protection.
constexpr const char* ChainSong = R"({
  "length": {"seconds": 10},
  "sources": [{"name": "tone", "signal": "sine", "frequency": 110, "level_db": -12},
              {"name": "hiss", "signal": "noise", "level_db": -30}],
  "machines": [{"name": "eq", "machine": "parametric_eq", "tracks": 4},
               {"name": "filter", "machine": "two_pole_filter", "parameters": {"CutOff": 80}},
               {"name": "prot", "machine": "protection"}],
  "connections": [{"from": "tone", "to": "eq"}, {"from": "hiss", "to": "eq", "amp": 0.5},
                  {"from": "eq", "to": "filter"}, {"from": "filter", "to": "prot"}]})";

// One tone into an EQ-7 left at its defaults, so the time measured is mostly the engine's own work
// per block.
constexpr const char* PassSong = R"({
  "length": {"seconds": 10},
  "sources": [{"name": "tone", "signal": "sine", "frequency": 110, "level_db": -12}],
  "machines": [{"name": "eq", "machine": "eq7"}],
  "connections": [{"from": "tone", "to": "eq"}]})";

// The song is parsed and the catalog, console and options are built once, outside the timed loop.
// Each iteration then builds a fresh SongRender, so machine state never carries over from one run
// to the next.
void Render(benchmark::State& state, const char* text, bool flushDenormals) {
    const Song song = ParseSong(text, {});
    MachineCatalog catalog({TICKRACK_MACHINE_DIR});
    // The console and the broadcast log both write here, so rendering sends nothing to the
    // terminal.
    std::FILE* sink = std::fopen("/dev/null", "w");
    Console console(sink);
    RenderOptions options;
    options.progress = false;
    options.flushDenormals = flushDenormals;
    options.broadcastLog = sink;
    int64_t frames = 0;
    // If any render throws, the loop ends and the benchmark is marked as failed with the
    // exception's text.
    try {
        for (auto _ : state) {
            SongRender render(song, catalog, console, options);
            render.Run();
            frames += render.frames();
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
    // Frames from every completed render are summed, so items per second divided by 44100 gives
    // the speed as a multiple of real time.
    state.SetItemsProcessed(frames);
    std::fclose(sink);
}

// The two chain cases differ only in whether denormals are flushed to zero.
void BM_ChainFlushToZero(benchmark::State& state) { Render(state, ChainSong, true); }
void BM_ChainIeee(benchmark::State& state) { Render(state, ChainSong, false); }
void BM_EnginePassThrough(benchmark::State& state) { Render(state, PassSong, true); }

}  // namespace

BENCHMARK(BM_ChainFlushToZero)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChainIeee)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnginePassThrough)->Unit(benchmark::kMillisecond);
