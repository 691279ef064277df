// The line-type check of phone numbers, with the number database that it keeps current. One
// object a process, which the server makes at start; a test makes its own on a temporary folder.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/phonetype/build.h"
#include "app/phonetype/carrier_rules.h"
#include "app/phonetype/result.h"
#include "app/phonetype/store.h"
#include "common/clock.h"
#include "common/context.h"
#include "common/files.h"
#include "common/json.h"
#include "common/thread_group.h"

namespace qm::phonetype {

// The User-Agent of every number-data download.
inline constexpr std::string_view USER_AGENT =
    "Quillmoor/1.0 (number database, downloaded about once a week)";

inline constexpr int STALE_DAYS = 7;
inline constexpr Duration RETRY_AFTER = 900s;

struct Settings {
  // Where numbers.sqlite, carrier_rules.csv and numbers.sync.lock live.
  std::filesystem::path data;
  // The application bundle's data folder, which may ship a carrier_rules.csv.
  std::filesystem::path bundled;
  // The base URL of the number-data downloads; empty for none.
  std::string mirror;
};

// `data` from KD_DATA when it is set and not empty, else `bundled`; `mirror` from KD_NUMBERS_URL.
Settings settings_from_environment(const std::filesystem::path& bundled);

// A sync refused because one runs already, in this process or in another on the same folder.
class SyncRunning : public std::runtime_error {
 public:
  SyncRunning() : std::runtime_error("A number-database download is already running.") {}
};

enum class SyncNeed { none, first, stale };

struct NumberDbStatus {
  bool ready = false;  // complete data of the current format
  int npas = 0;        // area codes of the US and Canada loaded; 0 while not ready
  int npas_total = 0;  // area codes expected
  std::int64_t blocks = 0;
  std::optional<std::string> last_sync;
  std::optional<std::string> data_date;
  std::optional<std::int64_t> age_days;
  bool stale = false;
  bool syncing = false;
  int progress = 0;
  std::optional<std::int64_t> eta_s;
  std::optional<std::string> next_try_at;
  std::optional<std::string> current;
  std::optional<std::string> error;
};

// The 18 keys ready, partial, npas, npas_total, blocks, last_sync, data_date, age_days, stale,
// failed, syncing, progress, run_done, run_open, eta_s, next_try_at, current, error.
json::Object to_json(const NumberDbStatus& status);

struct CarrierCount {
  std::string company;
  std::int64_t blocks;
  LineType line_type;
};

// Any thread may call every operation.
class PhoneType {
 public:
  explicit PhoneType(Settings settings, Clock& clock = Clock::system());
  PhoneType(const PhoneType&) = delete;
  PhoneType& operator=(const PhoneType&) = delete;
  // Ends a sync in progress, which leaves the data as it was, and waits for its thread.
  ~PhoneType();

  const std::filesystem::path& data_folder() const { return settings_.data; }

  // The server gives it the service's base URL once, at its start.
  void set_mirror(std::string mirror);

  // The line type of one number as written, with `hint` a two-letter country code or empty.
  // Never fails on its input; "pending" while the data cannot answer, the database being busy
  // or damaged included (a damaged file is set aside). An unreadable carrier rules file throws.
  ClassifyResult classify(std::string_view raw, std::string_view hint = {});

  // Reads the database, and may create it or set a damaged one aside. Database errors throw.
  NumberDbStatus status();
  SyncNeed needs_sync();

  // Downloads the three reports and builds the database from them. Throws SyncRunning, or the
  // failure, which is also recorded, with a retry time 15 minutes on, unless `context` ended.
  BuildResult sync(const Progress& progress = {}, const Context& context = {});

  // Starts a sync on the thread "numberdb-sync" when none runs and one is due, or, with `force`,
  // whenever none runs (dropping the retry time); returns whether it started one. The sync counts
  // as running from the return on.
  bool start_sync_thread(bool force = false);

  // The most frequent carriers of each type, at most `limit` each, under the types "W", "C" and
  // "I" in this order.
  std::vector<std::pair<std::string, std::vector<CarrierCount>>> carrier_stats(int limit = 40);

  // One report's archive from the service: three attempts, 5 and 20 seconds apart.
  std::string download(std::string_view name, const Context& context = {});

 private:
  struct SyncState {
    bool running = false;
    std::optional<std::string> current;
    std::optional<std::string> error;
    int progress = 0;
    std::optional<WallTime> started;
  };

  // Takes both locks and marks the sync as running, or throws SyncRunning.
  files::Lock begin_sync();
  BuildResult run_sync(files::Lock lock, const Progress& progress, const Context& context);
  SyncState state() const;
  void update_state(const std::function<void(SyncState&)>& change);
  bool lock_alive();
  void record_failure(const std::string& error);
  std::string mirror() const;

  const Settings settings_;
  Clock& clock_;
  Store store_;
  RulesFile rules_;
  const std::filesystem::path lock_path_;

  // Brands by stored company name: there are few carriers and many numbers.
  std::string brand_of(const std::string& company);
  std::mutex brands_mutex_;
  text::Map<std::string> brands_;

  mutable std::mutex mirror_mutex_;
  std::string mirror_;

  mutable std::mutex state_mutex_;
  SyncState state_;
  std::mutex start_mutex_;  // held while a sync checks and marks its start

  CancelScope stopping_;
  ThreadGroup syncs_;  // last, so that they end before what they use
};

}  // namespace qm::phonetype
