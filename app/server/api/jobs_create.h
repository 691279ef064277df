// The routes that turn a search into a job.
#pragma once

#include "app/server/api/handler.h"

namespace qm::core {
struct App;
}

namespace qm::api {

// POST /api/preview: the search's estimate with `too_many`. Stores nothing and refuses nothing.
void api_preview(core::App& app, Handler& handler);

// POST /api/jobs: {"id", "areas"} of the new queued job, or {"error"} with 400 or 409.
void api_create_job(core::App& app, Handler& handler);

}  // namespace qm::api
