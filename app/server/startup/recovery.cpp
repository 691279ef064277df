/*
 * Brings the jobs of a server that ended mid-run back into the queue. For each job marked running
 * it stops the leftover engine, imports the rows already written, and marks the job interrupted;
 * one last update then queues all interrupted jobs. Stopping comes before importing because a live
 * engine could still be adding rows.
 */
#include "app/server/startup/recovery.h"

#include <csignal>
#include <string>

#include <fmt/core.h>
#include <unistd.h>

#include "app/oscompat/oscompat.h"
#include "app/server/core/app.h"
#include "app/server/core/db.h"
#include "app/server/running/engine_stop.h"
#include "app/server/running/import.h"
#include "common/process.h"
#include "common/text.h"

namespace qm::startup {
namespace {

constexpr Duration PS_TIMEOUT = 10s;
constexpr Duration CHECK_EVERY = 250ms;
// With 250 ms between checks, a killed group gets up to 5 seconds to disappear.
constexpr int CHECKS_AFTER_KILL = 20;

}  // namespace

void stop_leftover_engine(pid_t pid, Clock& clock) {
  try {
    const process::Outcome ps =
        process::run({.argv = {"ps", "-p", std::to_string(pid), "-o", "command="}}, PS_TIMEOUT);
    // The system may have given the stored pid to an unrelated process since, so the command line
    // decides. If ps cannot be run, nothing is stopped.
    if (!text::contains(ps.output, oscompat::ENGINE_NAME)) return;
  } catch (const std::system_error&) {
    return;
  }
  const pid_t group = ::getpgid(pid);
  // getpgid gives -1 on failure, and kill with -1 or 0 would reach far more than one group. The
  // server's own group is left out, as the signal would end the server too.
  if (group <= 1 || group == ::getpgrp()) return;
  // Its rows are imported next, and the next run appends to the same file: it must be gone.
  const auto signal = [group](int number) { return ::kill(-group, number) == 0; };
  const auto ended = [group] { return !running::group_alive(group); };
  if (!running::stop_group(signal, ended, clock)) return;
  // Not our child, so there is nothing to wait on but the group itself.
  for (int check = 0; check < CHECKS_AFTER_KILL && !ended(); ++check) clock.sleep(CHECK_EVERY);
}

void recover_on_start(core::App& app) {
  const std::vector<sqlite::Row> running =
      core::db(app).all("SELECT id, pid FROM jobs WHERE status='running'");
  for (const sqlite::Row& job : running) {
    // Values outside 1 to INT32_MAX cannot name a process here, and the cast could turn a larger
    // one into some other pid.
    if (const std::int64_t pid = job["pid"].integer(); pid > 0 && pid <= INT32_MAX) {
      stop_leftover_engine(static_cast<pid_t>(pid), app.clock);
    }
    running::import_job(app, job["id"].integer(), /*final=*/true);
    // Written only after the import: if that throws, the job still says running and the next start
    // handles it again.
    sqlite::Connection connection = core::db(app);
    connection.execute("UPDATE jobs SET status='interrupted', pid=NULL WHERE id=?",
                       job["id"].integer());
    connection.commit();
  }
  // Matches by status rather than by the list above, so it also picks up jobs that an earlier
  // start marked interrupted but did not get to queue.
  sqlite::Connection connection = core::db(app);
  connection.execute(
      "UPDATE jobs SET status='queued', retry_at=NULL, stop_reason='auto_continue', error=? "
      "WHERE status='interrupted'",
      fmt::format("The dashboard or the {} was turned off - continued automatically where it "
                  "stopped.",
                  oscompat::DEVICE));
  connection.commit();
}

}  // namespace qm::startup
