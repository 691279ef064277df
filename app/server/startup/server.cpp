#include "app/server/startup/server.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include <fmt/core.h>

#include "app/server/api/handler.h"
#include "app/server/api/routes.h"
#include "app/server/core/app.h"
#include "app/server/core/say.h"
#include "app/server/core/trim_log.h"
#include "app/server/running/reachability.h"
#include "app/server/running/worker.h"
#include "app/server/startup/error_server.h"
#include "app/server/startup/recovery.h"
#include "app/server/startup/schema.h"
#include "app/server/validation/threads.h"
#include "common/context.h"
#include "common/files.h"
#include "common/scope_exit.h"
#include "common/signals.h"
#include "common/sqlite.h"

namespace qm::startup {
namespace {

// The steps that need the data folder. Errors of the system and of the database mean that it
// cannot be used.
void prepare_data_folder(core::App& app) {
  std::filesystem::create_directory(app.jobs_dir);
  app.updater->cleanup();
  init_db(app);
  recover_on_start(app);
}

}  // namespace

std::filesystem::path home_lock_path(const std::filesystem::path& home) {
  return home / "server.lock";
}

void run_server(core::App& app) {
  core::trim_log(app.home / "quillmoor.log");

  std::unique_ptr<http::Server> server;
  try {
    server = std::make_unique<http::Server>(app.host, app.port, api::SERVER_VERSION);
  } catch (const std::system_error& error) {
    core::say(
        fmt::format("port {} is taken - another Quillmoor is running: {}", app.port, error.what()));
    return;
  }
  // The server listens long before it answers (recovery may wait for a left-over engine), so a
  // launcher may take its port for a stranger's and start a second server on the next one; two
  // servers on one home would run the same jobs.
  std::unique_ptr<files::Lock> home_lock;
  try {
    std::optional<files::Lock> taken = files::Lock::try_acquire(home_lock_path(app.home));
    if (!taken) {
      core::say(fmt::format("another Quillmoor is already running on {} - this copy stops",
                            app.home.string()));
      return;
    }
    home_lock = std::make_unique<files::Lock>(std::move(*taken));
    prepare_data_folder(app);
  } catch (const std::system_error& error) {
    server.reset();
    serve_startup_error(app, error);
  } catch (const sqlite::DatabaseError& error) {
    server.reset();
    serve_startup_error(app, error);
  }

  CancelScope serving;
  // Runs on the signal watcher's thread, never on the serving one. Made before the threads, so
  // that it still takes a second signal while they end.
  const StopSignals signals([&] {
    app.stop_event.set();
    serving.cancel();
  });
  ignore_broken_pipes();
  std::optional<running::QueueWorker> worker;
  worker.emplace(app);
  auto background = std::make_unique<validation::BackgroundThreads>(app, running::online);

  // Also when an error ends the serve loop.
  const ScopeExit stop([&] {
    app.stop_event.set();
    // A copy that takes over waits for the port: until it is free, this one still stops its
    // engine and imports, which the new one must not do too.
    worker.reset();
    server->close();
    // The last connection to close folds the write-ahead log into the database, as at any orderly
    // end. Nothing is lost without it; the next start would do it.
    app.log_holder.reset();
    // Never destroyed: the caller ends the process at once. The validator, the number-database
    // keeper and the requests in progress are not waited for, and the home stays held for as long
    // as any thread of this server (a worker still busy, too) may write to it.
    // NOLINTBEGIN(bugprone-unused-return-value): let go of on purpose, as said above.
    (void)background.release();
    (void)server.release();
    (void)home_lock.release();
    // NOLINTEND(bugprone-unused-return-value)
  });
  core::say(
      fmt::format("Quillmoor is running at http://{}:{}  (Ctrl+C to stop)", app.host, app.port));
  server->serve([&app](http::Exchange& exchange) { api::handle(app, exchange); },
                serving.context());
}

}  // namespace qm::startup
