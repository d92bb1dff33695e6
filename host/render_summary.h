// The summary of a render as one JSON document (run and render with --json): the outputs
// written with their clipping counts, the texts machines showed, the host's notes, the
// warnings and, with --stats, where the time went.
#pragma once

#include <nlohmann/json.hpp>

#include "engine/console.h"
#include "song_render.h"

namespace tickrack::host {

// After SongRender::Commit; `console` kept what was shown (Console::KeepInsteadOfPrinting).
nlohmann::ordered_json RenderSummary(const SongRender& render, const engine::Console& console);

}  // namespace tickrack::host
