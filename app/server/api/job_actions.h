// The actions on one job of the job list: cancel, resume and delete.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/server/api/handler.h"

namespace qm::core {
struct App;
}

namespace qm::api {

// POST /api/jobs/<id>/<action>. Each write depends on the status that it finds, so that a job
// that the queue worker starts meanwhile is never marked cancelled while it runs, nor deleted.
// Answers {"ok": true}, with a "warning" when a deleted list's businesses are gone for good, or
// {"error"} with 404 (no such list) or 400 (a list that cannot be resumed, or that runs).
void api_job_action(core::App& app, Handler& handler, std::int64_t job, std::string_view action);

}  // namespace qm::api
