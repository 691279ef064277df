/*
 * Takes one queued job through a complete run: it waits out an engine left from before, plans the
 * queries, starts the engine, follows it and stores the outcome. The Run struct carries the job's
 * starting counts and the reason for a stop between these steps. While the engine runs, its rows
 * are imported at intervals, and a cancel, a shutdown, a lost connection, a reached target or a
 * suspected block stops it. The final import comes after the engine has ended and before the
 * verdict, so that the verdict rests on complete counts. The state shared with the rest of the app
 * is app.current, the cancel flags, the marker files and the job's row.
 */
#include "app/server/running/run.h"

#include <set>
#include <string>

#include <fmt/core.h>

#include "app/server/core/app.h"
#include "app/server/core/db.h"
#include "app/server/core/helpers.h"
#include "app/server/core/trim_log.h"
#include "app/server/running/area_files.h"
#include "app/server/running/engine_stop.h"
#include "app/server/running/import.h"
#include "app/server/running/outcome.h"
#include "app/server/running/probe.h"
#include "app/server/running/queries.h"
#include "app/server/running/reachability.h"
#include "common/files.h"
#include "common/text.h"
#include "common/utf8.h"

namespace qm::running {
namespace {

constexpr std::uint64_t LOG_LIMIT = 20'000'000;
constexpr std::uint64_t LOG_KEEP = 2'000'000;
// Failures in a row; one successful import sets the count back to zero.
constexpr int IMPORT_FAILURE_LIMIT = 6;
// Areas finished without a single new row before the probe is asked.
constexpr std::int64_t BLOCK_WINDOW = 15;
constexpr Duration LOST_ENGINE_WAIT = 60s;
constexpr Duration LOST_ENGINE_PAUSE = 5min;

// Wall time, for the start time shown in app.current and the run's length. Waits and intervals use
// the monotonic clock instead.
double wall_seconds(const Clock& clock) { return to_seconds(clock.now().time_since_epoch()); }

// What a run carries from its start to its outcome.
struct Run {
  std::int64_t job = 0;
  bool area_job = false;
  std::filesystem::path folder;
  std::filesystem::path log;
  std::shared_ptr<process::Child> engine;
  // The job's counts when the run began. The verdict gets the differences: with 40 areas done
  // before and 55 now, this run did 15.
  std::int64_t done_before = 0;
  std::int64_t rows_before = 0;
  // Zero means that the job has no target.
  std::int64_t target = 0;
  std::set<std::string> completed_at_start;
  // Size of the log when the engine started, so that markers left by earlier runs in the same log
  // are not read as this run's.
  std::uint64_t log_start = 0;
  // Set to "offline", "target" or "blocked" when the run is stopped for that cause. It stays empty
  // when the engine ends by itself and after a cancel or shutdown, which the verdict learns from
  // the flags.
  std::string reason;
};

// The text appended to the log since `position`, which moves past it; empty when it cannot be
// read.
std::string read_log_from(const std::filesystem::path& log, std::uint64_t& position) {
  try {
    const std::string bytes = files::read(log, position);
    // Counts the raw bytes, since the cleaned text returned below can be shorter than what was
    // read.
    position += bytes.size();
    return utf8::drop_invalid(bytes);
  } catch (const std::system_error&) {
    // The position has not moved, so the next call tries the same text again.
    return {};
  }
}

void touch(const std::filesystem::path& marker) {
  if (!files::exists(marker)) files::replace(marker, "");
}

// Looks at the engine once a second until it exits or has to be stopped. It only records why in
// run.reason; the job's row gets its outcome in finish.
void follow(core::App& app, Run& run) {
  process::Child& engine = *run.engine;
  // A job with a target is imported more often, so that it overshoots the target by less.
  const Duration interval = run.target > 0 ? 5s : 10s;
  // Empty at first, so the first import happens at once.
  std::optional<Instant> last;
  std::int64_t so_far = 0;
  int import_fails = 0;
  std::int64_t win_areas = run.done_before;
  std::int64_t win_rows = run.rows_before;
  std::uint64_t log_pos = run.log_start;

  while (!engine.poll()) {
    if (app.stop_event.is_set() || app.cancel_flags.contains(run.job)) {
      kill_group(engine, app.clock);
      return;
    }
    const std::string chunk = read_log_from(run.log, log_pos);
    // Setup texts matter only until the ready marker exists, which is created once an import has
    // counted leads.
    if (!files::exists(app.engine_ready)) {
      const bool setup_seen =
          text::contains(chunk, SETUP_START[0]) || text::contains(chunk, SETUP_START[1]);
      if (setup_seen) {
        app.current.update([](core::Current& c) {
          if (!c.setup) c.setup = true;
        });
      }
    }
    // A marker in the log alone is not enough: the connection is checked too, and only when a
    // marker was seen.
    if (files::exists(app.jobs_dir / SIM_OFFLINE) || (has_offline_marker(chunk) && !online(app))) {
      run.reason = "offline";
      kill_group(engine, app.clock);
      return;
    }
    if (!last || app.clock.monotonic() - *last > interval) {
      try {
        so_far = import_job(app, run.job);
        import_fails = 0;
      } catch (const std::exception&) {
        // A failed import also waits a full interval before the next try. At 10 seconds, six
        // failures in a row take about 50 seconds before the run gives up.
        last = app.clock.monotonic();
        if (++import_fails >= IMPORT_FAILURE_LIMIT) {
          kill_group(engine, app.clock);
          throw;
        }
        app.clock.sleep(1s);
        continue;
      }
      last = app.clock.monotonic();
      // The first leads show that the setup is over. The start time moves to now, so the setup
      // does not count in the run's seconds.
      if (so_far > 0) {
        const double now = wall_seconds(app.clock);
        app.current.update([now](core::Current& c) {
          if (c.setup) {
            c.setup.reset();
            c.run_started = now;
          }
        });
        touch(app.engine_ready);
      }
      if (run.target > 0 && so_far >= run.target) {
        run.reason = "target";
        kill_group(engine, app.clock);
        return;
      }
      // If the row has been deleted, value() throws, and the handler in run_job stops the engine.
      const sqlite::Row counts =
          core::db(app)
              .first("SELECT queries_done, raw_rows FROM jobs WHERE id=?", run.job)
              .value();
      const std::int64_t done = counts["queries_done"].integer();
      const std::int64_t rows = counts["raw_rows"].integer();
      // New rows restart the window. Without them, a window begun at 40 areas asks the probe at
      // 55; if the probe answers, the next question comes at 70. Other jobs than area jobs are
      // never probed here.
      if (rows > win_rows) {
        win_areas = done;
        win_rows = rows;
      } else if (run.area_job && done - win_areas >= BLOCK_WINDOW) {
        if (!google_alive(app)) {
          run.reason = "blocked";
          kill_group(engine, app.clock);
          return;
        }
        win_areas = done;
      }
    }
    app.clock.sleep(1s);
  }
}

void finish(core::App& app, Run& run) {
  const process::ExitStatus exit = run.engine->wait();
  // Read before app.current is cleared below, which would lose the start time.
  const std::optional<double> started = app.current.snapshot().run_started;
  const auto elapsed = static_cast<std::int64_t>(wall_seconds(app.clock) -
                                                 started.value_or(wall_seconds(app.clock)));
  app.current.update([](core::Current& c) { c = {}; });
  // From here on the handler in run_job finds no engine to stop, as this one has already ended.
  run.engine.reset();

  // Picks up what the engine wrote after the last import in follow, including rows written while
  // it was being stopped.
  const std::int64_t so_far = import_job(app, run.job, /*final=*/true);
  if (so_far > 0) {
    touch(app.engine_ready);
    std::error_code ignored;
    std::filesystem::remove(app.no_browser, ignored);
  }

  sqlite::Connection connection = core::db(app);
  // A running job cannot be deleted, so its row is there.
  const sqlite::Row job = connection.first("SELECT * FROM jobs WHERE id=?", run.job).value();
  std::uint64_t log_pos = run.log_start;
  const std::string run_log = read_log_from(run.log, log_pos);
  const bool offline = run.reason == "offline" || (has_offline_marker(run_log) && !online(app));
  // The last rows may be what reaches the target: with a target of 4, follow may have seen 3 and
  // the final import 5. Any earlier reason is then replaced.
  if (run.target > 0 && so_far >= run.target) run.reason = "target";
  const std::int64_t queries_done = job["queries_done"].integer();
  // The probe and the rollback are passed as callbacks, so they run only if the verdict calls for
  // them.
  const RunVerdict verdict = run_outcome({
      .stopping = app.stop_event.is_set(),
      .cancelled = app.cancel_flags.contains(run.job),
      .reason = run.reason,
      .exit = exit,
      .run_log = run_log,
      .offline = offline,
      .area_job = run.area_job,
      .done_now = queries_done - run.done_before,
      .rows_now = job["raw_rows"].integer() - run.rows_before,
      .raw_rows = job["raw_rows"].integer(),
      .left = run.area_job
                  ? std::max<std::int64_t>(0, job["queries_total"].integer() - queries_done)
                  : 0,
      .so_far = so_far,
      .block_retries = job["block_retries"].integer(),
      .auto_retries = job["auto_retries"].integer(),
      .now = app.clock.now(),
      .google_alive = [&app] { return google_alive(app); },
      .rollback = [&] { return rollback_empty_areas(app, run.job, run.completed_at_start); },
  });
  if (verdict.no_browser) touch(app.no_browser);
  // Adds to run_seconds, so the total spans all runs of the job, and clears the pid of the ended
  // engine.
  connection.execute(
      "UPDATE jobs SET status=?, error=?, stop_reason=?, finished_at=?, pid=NULL, "
      "run_seconds=run_seconds+?, block_retries=?, retry_at=?, auto_retries=? WHERE id=?",
      verdict.status, verdict.error, verdict.stop_reason, core::now(app.clock), elapsed,
      verdict.block_retries, verdict.retry_at, verdict.auto_retries, run.job);
  connection.commit();
  // Only now: a cancel that still saw the job running has added its flag by this time.
  app.cancel_flags.remove(run.job);
}

// False for a deleted job as well, since it has no row.
bool still_queued(core::App& app, std::int64_t job_id) {
  const std::optional<sqlite::Row> job =
      core::db(app).first("SELECT status FROM jobs WHERE id=?", job_id);
  return job && (*job)["status"].text() == "queued";
}

// An engine that an earlier app lost (killed before it noted the engine's id) may go on with the
// job, holding the lock of its results for as long as it runs. What it wrote is imported once it
// has ended, before the queries are planned again, or a job whose every query it finished would
// end with its leads left in the file. True when the run may go on. The wait ends when the app
// stops or the job is no longer queued (cancelled or deleted meanwhile); an engine that outlasts
// LOST_ENGINE_WAIT puts the job back in the queue for a while, so that the jobs behind it run.
bool wait_for_lost_engine_then_import(core::App& app, std::int64_t job_id) {
  const std::filesystem::path results = core::job_dir(app, job_id) / "raw.csv";
  const Instant start = app.clock.monotonic();
  // This look lets the lock go at once.
  while (files::exists(results) && !files::Lock::try_acquire(results)) {
    if (app.clock.wait(app.stop_event, 1s) || !still_queued(app, job_id)) return false;
    if (app.clock.monotonic() - start >= LOST_ENGINE_WAIT) {
      sqlite::Connection connection = core::db(app);
      // The job stays queued and only gets a message and a retry time five minutes ahead. The
      // status condition keeps a cancel that came in meanwhile untouched.
      connection.execute(
          "UPDATE jobs SET error=?, retry_at=? WHERE id=? AND status='queued'", LOST_ENGINE_MSG,
          format_local(app.clock.now() + LOST_ENGINE_PAUSE, "%Y-%m-%d %H:%M:%S"), job_id);
      connection.commit();
      return false;
    }
  }
  if (files::exists(results)) import_job(app, job_id, /*final=*/true);
  return true;
}

// The file names are relative and resolve only because run_job starts the engine in the job's
// folder. The keep-awake command, if there is one, has to come first, as it runs the rest.
std::vector<std::string> engine_command(const core::App& app, const sqlite::Row& job) {
  std::vector<std::string> argv = app.keep_awake_prefix();
  for (std::string argument :
       {app.scraper.string(), std::string("-input"), std::string("queries.txt"),
        std::string("-results"), std::string("raw.csv"), std::string("-resume"),
        std::string("-depth"), std::to_string(job["depth"].integer()), std::string("-c"),
        std::to_string(job["concurrency"].integer()), std::string("-lang"), std::string("en"),
        std::string("-exit-on-inactivity"), std::string("3m")}) {
    argv.push_back(std::move(argument));
  }
  if (job["want_email"].flag()) argv.emplace_back("-email");
  return argv;
}

}  // namespace

void run_job(core::App& app, std::int64_t job_id) {
  if (!wait_for_lost_engine_then_import(app, job_id)) return;
  sqlite::Connection connection = core::db(app);
  // Read only after the wait, because the import there may have changed the counts and the job may
  // have been cancelled.
  const std::optional<sqlite::Row> job = connection.first("SELECT * FROM jobs WHERE id=?", job_id);
  if (!job || (*job)["status"].text() != "queued") return;

  Run run{.job = job_id,
          .area_job = (*job)["mode"].text() == "areas",
          .folder = core::job_dir(app, job_id)};
  run.log = run.folder / "scraper.log";
  // With no query left, the job is done without an engine being started. Rows still waiting in the
  // file were imported just above.
  if (run.area_job && prepare_queries(app, connection, *job) == 0) {
    connection.execute(
        "UPDATE jobs SET status='done', stop_reason='nothing_left', finished_at=?, "
        "error='Everything in this selection was already scraped.' WHERE id=?",
        core::now(app.clock), job_id);
    connection.commit();
    return;
  }

  core::trim_log(run.log, LOG_LIMIT, LOG_KEEP);
  // Measured after the trim, which may shorten the file; an earlier size could point past its end.
  // A log that does not exist yet counts as 0.
  run.log_start = files::size(run.log).value_or(0);
  Descriptor log = files::open_for_append(run.log);
  try {
    // Behind the keep-awake command a missing engine would be that command's failure, seen only
    // once the run had started.
    process::check_runnable(app.scraper);
    // Both output streams go to the log, where follow looks for markers. The new session gives the
    // engine and any command in front of it a process group of their own, which kill_group can
    // stop without touching the app.
    run.engine = std::make_shared<process::Child>(
        process::Command{.argv = engine_command(app, *job),
                         .directory = run.folder,
                         .environment = {{"DISABLE_TELEMETRY", "1"}},
                         .output = log.get(),
                         .errors = log.get(),
                         .new_session = true});
  } catch (const std::system_error& error) {
    connection.execute("UPDATE jobs SET status='failed', error=?, finished_at=? WHERE id=?",
                       std::string("Could not start the scraper: ") + error.code().message(),
                       core::now(app.clock), job_id);
    connection.commit();
    return;
  }
  // The child has its own copy of the descriptor, so the app no longer needs this one.
  log.close();

  try {
    run.done_before = (*job)["queries_done"].integer();
    run.rows_before = (*job)["raw_rows"].integer();
    const double started = wall_seconds(app.clock);
    app.current.update([&](core::Current& c) {
      c = {.job = job_id, .proc = run.engine, .run_started = started, .setup = std::nullopt};
    });
    // Moves the row to running only if it is still queued, and the number of changed rows tells
    // whether it was. COALESCE keeps the first start time when a job is continued.
    const std::int64_t changed =
        connection
            .execute(
                "UPDATE jobs SET status='running', started_at=COALESCE(started_at, ?), pid=?, "
                "error='', stop_reason='', finished_at=NULL WHERE id=? AND status='queued'",
                core::now(app.clock), run.engine->pid(), job_id)
            .rows;
    connection.commit();
    if (changed == 0) {
      // Cancelled or deleted since it was chosen: the other party's word stands.
      kill_group(*run.engine, app.clock);
      run.engine->wait();
      app.current.update([](core::Current& c) { c = {}; });
      return;
    }
    run.target = (*job)["target_leads"].integer();
    // Taken before following, so that areas finished by earlier runs can be told from this run's
    // when empty areas are rolled back.
    const std::vector<std::string> completed = completed_inputs(run.folder);
    run.completed_at_start = {completed.begin(), completed.end()};
    follow(app, run);
    finish(app, run);
  } catch (...) {
    // The engine must not outlive a run that failed.
    if (run.engine) kill_group(*run.engine, app.clock);
    // Passed on so that the caller can record the failure.
    throw;
  }
}

}  // namespace qm::running
