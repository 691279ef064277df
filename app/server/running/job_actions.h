// The actions on one job of the job list: cancel, resume and delete. Each write depends on the
// status that it finds, so that a job that the queue worker starts meanwhile is never marked
// cancelled while it runs, nor deleted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/sqlite.h"

namespace qm::core {
struct App;
}

namespace qm::running {

struct ActionAnswer {
  int status = 200;                    // 400 or 404 for a refusal
  std::string error;                   // the refusal's text
  std::optional<std::string> warning;  // of a delete whose list's businesses are gone for good
};

// Cancels a queued job at once and asks the worker to stop a running one; 404 for no job.
ActionAnswer cancel_job(core::App& app, std::int64_t job);

// Queues again a failed, cancelled, interrupted or partly done job, with its retries reset.
ActionAnswer resume_job(core::App& app, const sqlite::Row& job);

// Deletes a job that does not run, with its leads, coverage, list validation and folder. `job`
// is the row as the caller read it; a job that has started since is refused all the same.
ActionAnswer delete_job(core::App& app, const sqlite::Row& job);

// "cancel", "resume" or "delete" of the job with that id.
ActionAnswer job_action(core::App& app, std::int64_t job, std::string_view action);

}  // namespace qm::running
