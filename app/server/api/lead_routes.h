// The routes of working with leads: category labels, folders, the lead table and its downloads,
// and the start data, statistics, speed estimate and coverage map. Each answers once through
// the handler; GET routes read its query, POST routes its body.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/server/api/handler.h"

namespace qm::core {
struct App;
}

namespace qm::api {

// Labels (labels_routes.cpp). Choices belong to a niche; the write routes store them and
// re-place the leads of every job of the niche under db_lock, in one transaction.

// GET /api/jobs/<id>/labels: {"niche", "auto", "labels", "kept", "aside"}.
void api_job_labels(core::App& app, Handler& handler, std::int64_t job);
// GET /api/niche-labels?niche=: {"niche" (its key), "labels"}.
void api_niche_labels(core::App& app, Handler& handler);
// POST /api/niche-labels {"niche", "bulk" | "label" and "keep"}: {"ok": true}.
void api_niche_labels_set(core::App& app, Handler& handler);
// POST /api/jobs/<id>/labels {"reset" | "all" | "label" and "keep"}: {"ok", "hidden", "shown",
// "moved"} over all jobs of the niche.
void api_job_labels_set(core::App& app, Handler& handler, std::int64_t job);
// POST /api/jobs/<id>/clean (as {"reset": true}) and /restore (as {"all": true}).
void api_job_unrelated(core::App& app, Handler& handler, std::int64_t job, bool clean);

// Folders (folders_routes.cpp).

// GET /api/folders: {"folders", "suggestions"}.
void api_folders(core::App& app, Handler& handler);
// POST /api/folders {"name", "niche_key", "job_ids"}: {"id"}.
void api_folder_create(core::App& app, Handler& handler);
// POST /api/folders/<id>/rename {"name"} and /delete: {"ok": true}.
void api_folder_action(core::App& app, Handler& handler, std::int64_t folder,
                       std::string_view action);
// POST /api/jobs/<id>/move {"folder_id"}: {"ok": true}. `job` is the path's digits.
void api_job_move(core::App& app, Handler& handler, std::string_view job);

// GET /api/leads (leads_routes.cpp): a page of the lead table.
void api_leads(core::App& app, Handler& handler);

// GET /api/export (export_routes.cpp): the lead table's leads as a file.
void api_export(core::App& app, Handler& handler);

// GET /api/meta (meta_routes.cpp).
void api_meta(core::App& app, Handler& handler);

// GET /api/stats?days= (stats_routes.cpp).
void api_stats(core::App& app, Handler& handler);

// GET /api/speed?concurrency=&depth= (speed_routes.cpp).
void api_speed(core::App& app, Handler& handler);

// GET /api/coverage?country=&niche= (coverage_routes.cpp).
void api_coverage(core::App& app, Handler& handler);

}  // namespace qm::api
