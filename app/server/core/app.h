// The server's state: the paths, port and area data fixed at start, and the objects through
// which its threads cooperate. One App lives for the whole server process; a test makes its own
// on a temporary folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/oscompat/power.h"
#include "app/phonetype/phonetype.h"
#include "app/server/core/areas.h"
#include "app/server/core/state.h"
#include "app/updater/updater.h"
#include "common/clock.h"
#include "common/event.h"
#include "common/sqlite.h"
#include "common/thread_group.h"

namespace qm::core {

// The app's version: dotted integers, compared as tuples.
extern const std::string_view APP_VERSION;

inline constexpr const char* HOST = "127.0.0.1";
inline constexpr int DEFAULT_PORT = 8790;

// SERVICE_BASE_URL, the makers' online service: QM_SERVICE_URL, else the value that the build was
// given (QUILLMOOR_SERVICE_URL). Empty for none.
std::string service_base_url();

// The number-database status as last read, and when (wall-clock seconds).
struct NumberDbCache {
  double at = 0.0;
  std::optional<phonetype::NumberDbStatus> st;
};

struct App {
  // `program_dir` holds the program, and `home_dir` is the app home, which must exist.
  App(const std::filesystem::path& program_dir, const std::filesystem::path& home_dir,
      int listen_port, AreaData area_data, Clock& time = Clock::system());
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Read-only after the start.
  const std::filesystem::path app;   // the program's folder; interface files in static/
  const std::filesystem::path root;  // its parent
  const std::filesystem::path data;  // shipped data, read only
  const std::filesystem::path home;  // the app's writable state
  const std::filesystem::path db_path;
  const std::filesystem::path settings_path;
  const std::filesystem::path jobs_dir;
  const std::filesystem::path engine_ready;  // marker: a scrape has brought rows
  const std::filesystem::path no_browser;    // marker: the engine found no browser
  const std::filesystem::path scraper;       // the engine, which may be missing
  const int port;
  const std::string host = HOST;
  const AreaData areas;
  Clock& clock;
  // The command that each run puts before the engine's to keep the machine awake, as the system
  // gives it when the run starts; empty for none.
  std::function<std::vector<std::string>()> keep_awake_prefix = oscompat::keep_awake_prefix;

  // Shared between threads.
  Event stop_event;  // set once, at shutdown
  CancelFlags cancel_flags;
  Guarded<Current> current;
  Guarded<ScraperUpdate> scraper_update;
  // Around the database writes of handlers, the import and the validator; not re-entrant.
  std::mutex db_lock;
  Event validator_wake;
  // Serialises the writers of the settings file.
  std::mutex settings_lock;
  const std::string service_url = service_base_url();
  std::unique_ptr<updater::Updater> updater = std::make_unique<updater::Updater>(
      updater::Config::of_build(home, std::string(APP_VERSION), service_url), clock);
  // Its download base is service_url.
  phonetype::PhoneType phonetype;
  Guarded<NumberDbCache> numberdb_cache;
  std::mutex rating_send_lock;  // one feedback upload at a time
  // An idle connection to leads.db from its set-up to the end. SQLite checkpoints and deletes the
  // write-ahead log whenever its last connection closes, and every request's connection would
  // otherwise be the last: a large change paid for the log's removal and for making it again.
  std::optional<sqlite::Connection> log_holder;
  // Last, so that they end while the rest still exists.
  ThreadGroup ordinary_threads;
};

// The load step of the server process: fixes the paths from the program's place and the
// environment (KD_HOME, LEADS_PORT), creates the app home, sets KD_DATA when it is absent and
// reads the area data. Runs before any other thread exists. Throws when the home cannot be made,
// LEADS_PORT is no whole number or the area data cannot be read.
std::unique_ptr<App> load(Clock& clock = Clock::system());

// LEADS_PORT's value as a port; DEFAULT_PORT without one. Throws std::invalid_argument for a
// text that is no whole number.
int read_port(const std::optional<std::string>& value);

// The engine under app/bin, else under root/bin; the first of them when neither exists.
std::filesystem::path find_scraper(const std::filesystem::path& app,
                                   const std::filesystem::path& root);

}  // namespace qm::core
