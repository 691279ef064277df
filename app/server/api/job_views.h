// The routes of the job views.
#pragma once

#include <cstdint>

#include "app/server/api/handler.h"

namespace qm::core {
struct App;
}

namespace qm::api {

// GET /api/jobs: every view, newest first.
void api_jobs(core::App& app, Handler& handler);

// GET /api/jobs/<id>: the view, or 404 {"error": "not found"}.
void api_job(core::App& app, Handler& handler, std::int64_t job);

}  // namespace qm::api
