// The job views: a job row with its live run time, leads found and expected, time left, progress
// and validation state, as the job list and the job page show them. Nothing is stored.
#pragma once

#include <cstdint>
#include <optional>

#include "app/server/api/handler.h"
#include "common/json.h"
#include "common/sqlite.h"

namespace qm::core {
struct App;
}

namespace qm::api {

// The job's run seconds with the run in progress, less any browser setup.
std::int64_t live_run_seconds(const core::App& app, const sqlite::Row& job);

// The time left of a running job, from its own row; nothing without a figure to go by.
std::optional<double> job_view_eta(const core::App& app, sqlite::Connection& con,
                                   const sqlite::Row& job);

// The view of one job row (SELECT *), read on the caller's connection.
json::Object job_view(core::App& app, sqlite::Connection& con, const sqlite::Row& job);

// GET /api/jobs: every view, newest first.
void api_jobs(core::App& app, Handler& handler);

// GET /api/jobs/<id>: the view, or 404 {"error": "not found"}.
void api_job(core::App& app, Handler& handler, std::int64_t job);

}  // namespace qm::api
