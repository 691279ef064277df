// The routes that the server core answers itself. Each answers once through the handler.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/server/api/handler.h"
#include "app/server/api/pages.h"

namespace qm::core {
struct App;
}

namespace qm::api {

// GET /api/about: {"product": "quillmoor", "app_version": ...}, by which a launcher knows a
// running copy and its version.
void api_about(core::App& app, Handler& handler);

// GET / and /index.html.
void api_index(core::App& app, Handler& handler);

// GET of a path of STATIC.
void api_static(core::App& app, Handler& handler, const StaticFile& file);

// GET /api/jobs/<id>/log: {"log": the last 12,000 bytes of the job's scraper.log}. An id beyond
// 64 bits names no folder, and so no log.
void api_job_log(core::App& app, Handler& handler, std::optional<std::int64_t> job);

// GET /api/scraper/status: {"running", "output", "ok"} of the engine rebuild.
void api_scraper_status(core::App& app, Handler& handler);

// GET /api/checks: the 12 latest single-number checks, newest first.
void api_checks(core::App& app, Handler& handler);

// POST /api/quit: refused with 409 while a scrape runs unless `force` is set; otherwise the app
// stops half a second after the answer.
void api_quit(core::App& app, Handler& handler);

// POST /api/settings.
void api_settings(core::App& app, Handler& handler);

// POST /api/scraper/update: rebuilds the engine with root/build_scraper.sh in the background.
void api_scraper_update(core::App& app, Handler& handler);

// POST /api/power/settings: opens the system's power settings.
void api_power_settings(core::App& app, Handler& handler);

}  // namespace qm::api
