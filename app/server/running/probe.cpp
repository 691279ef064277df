/*
 * Starts the engine on one fixed query in a folder of its own and looks at its results file once a
 * second. The wait ends at the first row, when the engine exits, when the time is up or when the
 * app shuts down. The engine is then stopped and the rows are counted a last time before the
 * folder is removed.
 */
#include "app/server/running/probe.h"

#include <algorithm>
#include <system_error>

#include <fmt/core.h>
#include <unistd.h>

#include "app/server/core/app.h"
#include "app/server/running/engine_stop.h"
#include "common/files.h"
#include "common/utf8.h"

namespace qm::running {
namespace {

constexpr Duration PROBE_TIME = 100s;

void remove_quietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

// Place rows so far: line feeds less the header line.
std::int64_t rows_in(const std::filesystem::path& results) {
  // A missing file counts as no rows, and so does an empty one, where the subtraction gives -1 and
  // is raised to 0.
  const std::optional<std::string> bytes = files::try_read(results);
  if (!bytes) return 0;
  const std::string text = utf8::drop_invalid(*bytes);
  return std::max<std::int64_t>(0, std::ranges::count(text, '\n') - 1);
}

}  // namespace

bool google_alive(core::App& app) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(app.jobs_dir, ignored)) {
    if (entry.path().filename().string().starts_with(".probe")) remove_quietly(entry.path());
  }
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(app.clock.now().time_since_epoch())
          .count();
  const std::filesystem::path folder = app.jobs_dir / fmt::format(".probe-{}-{}", ::getpid(), ms);
  std::filesystem::create_directories(folder);
  files::replace(folder / "queries.txt", std::string(PROBE_QUERY) + " #!# PROBE\n");

  std::optional<process::Child> engine;
  try {
    engine.emplace(process::Command{
        .argv = {app.scraper.string(), "-input", "queries.txt", "-results", "raw.csv", "-depth",
                 "1", "-c", "1", "-lang", "en", "-exit-on-inactivity", "40s"},
        .directory = folder,
        .environment = {{"DISABLE_TELEMETRY", "1"}},
        .new_session = true});
  } catch (const std::system_error&) {
    // The folder already exists at this point, so this early return has to remove it too.
    remove_quietly(folder);
    return true;
  }

  const Instant start = app.clock.monotonic();
  std::int64_t rows = 0;
  while (app.clock.monotonic() - start < PROBE_TIME && !app.stop_event.is_set()) {
    app.clock.sleep(1s);
    rows = rows_in(folder / "raw.csv");
    if (rows > 0 || engine->poll()) break;
  }
  kill_group(*engine, app.clock);
  // Counts again because a row may have been written between the last look and the stop.
  rows = std::max(rows, rows_in(folder / "raw.csv"));
  engine.reset();  // collects a child that the stop had to kill
  remove_quietly(folder);
  return rows > 0;
}

}  // namespace qm::running
