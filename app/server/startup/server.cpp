#include "app/server/startup/server.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include <fmt/core.h>

#include "app/server/api/handler.h"
#include "app/server/api/routes.h"
#include "app/server/core/app.h"
#include "app/server/core/trim_log.h"
#include "app/server/running/reachability.h"
#include "app/server/running/worker.h"
#include "app/server/startup/error_server.h"
#include "app/server/startup/recovery.h"
#include "app/server/startup/schema.h"
#include "app/server/validation/threads.h"
#include "common/context.h"
#include "common/signals.h"
#include "common/sqlite.h"

namespace qm::startup {
namespace {

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// The steps that need the data folder. Errors of the system and of the database mean that it
// cannot be used.
void prepare_data_folder(core::App& app) {
  std::filesystem::create_directory(app.jobs_dir);
  app.updater->cleanup();
  init_db(app);
  recover_on_start(app);
}

}  // namespace

void run_server(core::App& app) {
  core::trim_log(app.home / "quillmoor.log");

  std::optional<http::Server> server;
  try {
    server.emplace(app.host, app.port, api::SERVER_VERSION);
  } catch (const std::system_error& error) {
    say(fmt::format("port {} is taken - another Quillmoor is running: {}", app.port, error.what()));
    return;
  }

  try {
    prepare_data_folder(app);
  } catch (const std::system_error& error) {
    server.reset();
    serve_startup_error(app, error);
  } catch (const sqlite::DatabaseError& error) {
    server.reset();
    serve_startup_error(app, error);
  }

  const validation::BackgroundThreads background(app, running::online);
  const running::QueueWorker worker(app);
  CancelScope serving;
  // Runs on the signal watcher's thread, never on the serving one.
  const StopSignals signals([&] {
    app.stop_event.set();
    serving.cancel();
  });
  ignore_broken_pipes();

  say(fmt::format("Quillmoor is running at http://{}:{}  (Ctrl+C to stop)", app.host, app.port));
  server->serve([&app](http::Exchange& exchange) { api::handle(app, exchange); },
                serving.context());

  app.stop_event.set();
  server->close();
}

}  // namespace qm::startup
