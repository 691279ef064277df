#include "app/server/running/worker.h"

#include <fmt/core.h>

#include "app/server/core/app.h"
#include "app/server/core/db.h"
#include "app/server/core/helpers.h"
#include "app/server/core/say.h"
#include "app/server/running/outcome.h"
#include "app/server/running/reachability.h"
#include "app/server/running/run.h"
#include "common/error.h"
#include "common/scope_exit.h"
#include "common/text.h"

namespace qm::running {

const std::string_view LOW_DISK_MSG =
    "Your disk is almost full (less than 300 MB left) - paused. Free some space and it continues "
    "by itself.";

namespace {

bool contains_any(std::string_view text, std::initializer_list<std::string_view> pieces) {
  for (const std::string_view piece : pieces) {
    if (text::contains(text, piece)) return true;
  }
  return false;
}

// Writes the pause only when the job does not already show it.
void pause(core::App& app, std::int64_t job, std::string_view message, std::string_view reason) {
  sqlite::Connection connection = core::db(app);
  connection.execute(
      "UPDATE jobs SET error=?, stop_reason=? WHERE id=? AND (error IS NULL OR error<>?)", message,
      reason, job, message);
  connection.commit();
  // Quitting ends the pause at once rather than after it.
  app.clock.wait(app.stop_event, 10s);
}

// Queues the jobs that a run left marked running, and gives the oldest due job.
std::optional<std::int64_t> next_job(core::App& app) {
  sqlite::Connection connection = core::db(app);
  connection.execute(
      "UPDATE jobs SET status='queued', stop_reason='auto_continue', error='Continuing after an "
      "error.' WHERE status='running'");
  connection.commit();
  return connection
      .scalar(
          "SELECT id FROM jobs WHERE status='queued' AND (retry_at IS NULL OR retry_at<=?) ORDER "
          "BY id LIMIT 1",
          core::now(app.clock))
      .optional_integer();
}

}  // namespace

std::string run_failure_text(const std::exception& error) {
  const std::string message = text::lower(error.what());
  if (contains_any(message, {"disk is full", "no space left"})) {
    return "Your disk is full, so the leads could not be saved. Free some space (Settings -> "
           "Storage), then click Resume.";
  }
  if (contains_any(message, {"database is locked", "database table is locked"})) {
    return "Another program (antivirus, backup or cloud-sync software) is holding Quillmoor's "
           "database. Pause it or exclude the Quillmoor data folder, then click Resume - nothing "
           "was lost.";
  }
  if (contains_any(message, {"readonly", "read-only", "unable to open database"})) {
    return "Quillmoor can't write to its data folder. Check that the disk is connected and the "
           "folder is writable, then click Resume.";
  }
  return "Internal error: " + describe(error);
}

void worker_tick(core::App& app, double low_disk_mb) {
  const std::optional<std::int64_t> chosen = next_job(app);
  if (!chosen) {
    app.clock.wait(app.stop_event, 1s);
    return;
  }
  const std::int64_t job = *chosen;
  if (free_mb(app) < low_disk_mb) return pause(app, job, LOW_DISK_MSG, "disk");
  if (!online(app)) return pause(app, job, OFFLINE_MSG, "offline");
  try {
    run_job(app, job);
  } catch (const std::exception& error) {
    // First, as recording the failure can fail with the very errors that it records: the run is
    // over either way, and the job is not to be shown running or to hold off a quit.
    app.current.update([](core::Current& c) {
      c.job.reset();
      c.proc.reset();
      c.run_started.reset();
    });
    // A cancel asked for during the failed run would otherwise end the job's next run at once,
    // after the user resumed it. Only after the write: while the row says running, a cancel still
    // adds it.
    const ScopeExit forget_cancel([&app, job] { app.cancel_flags.remove(job); });
    sqlite::Connection failing = core::db(app);
    failing.execute("UPDATE jobs SET status='failed', error=? WHERE id=?", run_failure_text(error),
                    job);
    failing.commit();
  }
}

void worker(core::App& app) {
  while (!app.stop_event.is_set()) {
    try {
      worker_tick(app);
    } catch (const std::exception& error) {
      core::say("worker: " + describe(error));
      app.clock.wait(app.stop_event, 5s);
    }
  }
}

QueueWorker::QueueWorker(core::App& app)
    : app_(app), thread_([this] {
        worker(app_);
        ended_.set();
      }) {}

QueueWorker::~QueueWorker() {
  app_.stop_event.set();
  if (ended_.wait_for(30s)) {
    thread_.join();
  } else {
    thread_.detach();
  }
}

}  // namespace qm::running
