/*
 * Answers what kind of line a number is and keeps the number database behind those answers filled.
 * A lookup passes through the fixed rules, the area code map, the block record and the carrier
 * rules, and stops at the first that settles it. A sync first takes the lock in `begin_sync`, then
 * `run_sync` downloads the archives and builds the store while holding it. Progress and the last
 * error live in `state_` under a mutex, where `status` reads them; the retry time and stored error
 * live in the database and outlast the process.
 */
#include "app/phonetype/phonetype.h"

#include <cmath>
#include <ctime>

#include <fmt/core.h>

#include "app/phonetype/brand.h"
#include "app/phonetype/nanp.h"
#include "common/env.h"
#include "common/files.h"
#include "common/http_client.h"
#include "common/number.h"
#include "common/scope_exit.h"
#include "common/thread_name.h"
#include "common/utf8.h"

namespace qm::phonetype {
namespace fs = std::filesystem;
namespace {

// Seconds a whole sync is taken to need, used for the estimate until enough progress is made to
// measure.
constexpr int EXPECTED_S = 60;
// Shown as the total only while the database lists no area codes itself.
constexpr int NPAS_EXPECTED = 372;
constexpr std::size_t ERROR_KEPT = 300;
constexpr Duration DOWNLOAD_IDLE_TIMEOUT = 180s;
// Two waits make three attempts, since none follows the last one.
constexpr std::array<Duration, 2> DOWNLOAD_WAITS = {5s, 20s};

// The local time written as YYYY-MM-DDTHH:MM:SS.
WallTime parse_iso(const std::string& text) {
  std::tm fields{};
  const char* end = ::strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S", &fields);
  // Text left over after the seconds is refused as well, so a time with a zone suffix throws
  // instead of being read as local.
  if (end == nullptr || *end != '\0') {
    throw std::runtime_error("the last sync time " + text + " cannot be read");
  }
  using namespace std::chrono;
  const sys_days day = year{fields.tm_year + 1900} / (fields.tm_mon + 1) / fields.tm_mday;
  const sys_seconds as_if_utc =
      day + hours{fields.tm_hour} + minutes{fields.tm_min} + seconds{fields.tm_sec};
  // The zone's offset at that moment; a second look settles a change of summer time between.
  const auto offset_at = [](sys_seconds moment) {
    const std::time_t t = system_clock::to_time_t(moment);
    std::tm local{};
    ::localtime_r(&t, &local);
    return seconds{local.tm_gmtoff};
  };
  // An example for a zone moving from +1 to +2 hours at 01:00 UTC: the text 01:30, taken as UTC,
  // finds offset +2 and gives the guess 23:30 of the day before. The offset there is +1, so the
  // result is 00:30 UTC, which is right.
  const sys_seconds guess = as_if_utc - offset_at(as_if_utc);
  return as_if_utc - offset_at(guess);
}

// Rounds down, so 47 hours are one day. A start that lies in the future gives a negative count,
// not zero.
std::int64_t whole_days(WallTime from, WallTime to) {
  return static_cast<std::int64_t>(std::floor(to_seconds(to - from) / 86400.0));
}

// A missing value becomes null and keeps its key, so the JSON has the same keys in every state.
json::Value or_null(const std::optional<std::string>& value) {
  return value ? json::Value(*value) : json::Value();
}

json::Value or_null(const std::optional<std::int64_t>& value) {
  return value ? json::Value(*value) : json::Value();
}

}  // namespace

// Without KD_DATA the database lives in the bundled directory. Without KD_NUMBERS_URL the mirror
// is empty, and `download` refuses to start until one is set.
Settings settings_from_environment(const fs::path& bundled) {
  return {
      .data = env::get_or("KD_DATA", bundled.string()),
      .bundled = bundled,
      .mirror = env::get("KD_NUMBERS_URL").value_or(""),
  };
}

json::Object to_json(const NumberDbStatus& status) {
  return {
      {"ready", status.ready},
      {"partial", false},
      {"npas", status.npas},
      {"npas_total", status.npas_total},
      {"blocks", status.blocks},
      {"last_sync", or_null(status.last_sync)},
      {"data_date", or_null(status.data_date)},
      {"age_days", or_null(status.age_days)},
      {"stale", status.stale},
      {"failed", 0},
      {"syncing", status.syncing},
      {"progress", status.progress},
      {"run_done", status.progress},
      {"run_open", false},
      {"eta_s", or_null(status.eta_s)},
      {"next_try_at", or_null(status.next_try_at)},
      {"current", or_null(status.current)},
      {"error", or_null(status.error)},
  };
}

// The later members are built from `settings_`, not from the parameter, which has been moved from
// by then. `settings_` must therefore be declared before them.
PhoneType::PhoneType(Settings settings, Clock& clock)
    : settings_(std::move(settings)),
      clock_(clock),
      store_(settings_.data, clock),
      rules_(settings_.data / "carrier_rules.csv", settings_.bundled / "carrier_rules.csv"),
      lock_path_(settings_.data / "numbers.sync.lock"),
      mirror_(settings_.mirror) {}

// Cancels the context that background syncs run under, so that a download or a wait between
// attempts ends early.
PhoneType::~PhoneType() { stopping_.cancel(); }

// `download` copies the address once at its start, so a change during a sync applies from the next
// archive on.
void PhoneType::set_mirror(std::string mirror) {
  const std::lock_guard lock(mirror_mutex_);
  mirror_ = std::move(mirror);
}

std::string PhoneType::mirror() const {
  const std::lock_guard lock(mirror_mutex_);
  return mirror_;
}

ClassifyResult PhoneType::classify(std::string_view raw, std::string_view hint) {
  auto verdict = classify_without_data(raw, hint);
  if (auto* answer = std::get_if<ClassifyResult>(&verdict)) return std::move(*answer);
  const NanpNumber& number = std::get<NanpNumber>(verdict);
  Lookup lookup;
  try {
    // The area map comes first because it can answer without a block lookup, for example for an
    // area code not in use.
    if (auto answer = classify_by_area(number, *store_.npa_map())) return std::move(*answer);
    lookup = store_.block_record(number.npa, number.nxx, number.x);
  } catch (const sqlite::DatabaseError& error) {
    // A corrupt database is set aside, while any other database error leaves it in place. The
    // caller gets the same busy answer in both cases, not an exception.
    if (Store::is_corrupt(error)) store_.quarantine();
    return database_busy(number, error.what());
  }
  // Without a record there is no carrier to judge, so the rules file is not loaded.
  if (!lookup.record) return classify_by_record(number, lookup, {}, {});
  const auto rules = rules_.load();
  return classify_by_record(number, lookup, *rules, brand_of(lookup.record->company));
}

// Remembers the brand of each company name. The lock is released while `brand` works, so lookups
// of other names don't wait. Two threads may then compute the same name, and `emplace` keeps the
// first entry.
std::string PhoneType::brand_of(const std::string& company) {
  constexpr std::size_t KEPT = 100'000;
  {
    const std::lock_guard lock(brands_mutex_);
    if (const auto found = brands_.find(company); found != brands_.end()) return found->second;
  }
  std::string name = brand(company);
  const std::lock_guard lock(brands_mutex_);
  // Emptying the whole map bounds its memory without tracking which names are in use; they are
  // computed again on demand.
  if (brands_.size() >= KEPT) brands_.clear();
  brands_.emplace(company, name);
  return name;
}

PhoneType::SyncState PhoneType::state() const {
  const std::lock_guard lock(state_mutex_);
  return state_;
}

// The change runs with the mutex held, so it must not call `state` or `update_state` itself.
void PhoneType::update_state(const std::function<void(SyncState&)>& change) {
  const std::lock_guard lock(state_mutex_);
  change(state_);
}

// Tells whether a sync runs here or in another process. The second case is found by trying to take
// the file lock, which is given up again at once. If the attempt fails with an error the answer is
// yes, so no sync is started on a directory that can't be used.
bool PhoneType::lock_alive() {
  if (state().running) return true;
  try {
    fs::create_directories(settings_.data);
    return !files::Lock::try_acquire(lock_path_).has_value();
  } catch (const std::exception&) {
    return true;
  }
}

NumberDbStatus PhoneType::status() {
  NumberDbStatus status;
  std::int64_t covered = 0;
  std::optional<std::string> records, source, last_error;
  {
    // The block closes the connection before the lock is probed and the rest is worked out.
    sqlite::Connection connection = store_.connect();
    covered = connection.scalar("SELECT COUNT(*) FROM npas WHERE us=1").integer();
    records = meta_get(connection, "records");
    source = meta_get(connection, "source");
    status.last_sync = meta_get(connection, "last_full_sync");
    status.data_date = meta_get(connection, "data_date");
    status.next_try_at = meta_get(connection, "next_try_at");
    last_error = meta_get(connection, "last_error");
  }
  status.syncing = lock_alive();
  const SyncState sync = state();
  const WallTime now = clock_.now();

  if (records && !records->empty()) {
    const auto parsed = number::parse_integer(*records);
    if (!parsed) throw std::runtime_error("the stored record count " + *records + " is no number");
    status.blocks = *parsed;
  }
  const bool synced = status.last_sync && !status.last_sync->empty();
  // Ready needs all three: data from the current kind of source, a completed sync and at least one
  // block.
  status.ready = source == SOURCE_TAG && synced && status.blocks > 0;
  status.npas = status.ready ? static_cast<int>(covered) : 0;
  status.npas_total = covered > 0 ? static_cast<int>(covered) : NPAS_EXPECTED;
  if (synced) status.age_days = whole_days(parse_iso(*status.last_sync), now);
  status.stale = status.ready && status.age_days && *status.age_days >= STALE_DAYS;
  status.progress = sync.running ? sync.progress : 0;
  // From 5 percent on, the time spent is scaled: 25 percent after 20 seconds leaves 20 * 75 / 25 =
  // 60. Before that it is the expected time less the time spent, but at least 5 seconds. The
  // division is never reached with p at 0.
  if (status.syncing) {
    const double spent = sync.started ? to_seconds(now - *sync.started) : 0.0;
    const int p = status.progress;
    status.eta_s = p >= 5 ? number::round(spent * (100 - p) / p)
                          : std::max<std::int64_t>(5, number::round(EXPECTED_S - spent));
  }
  status.current = sync.current;
  // This process's own error comes first. The stored one is shown only while the database is not
  // ready, so an old failure doesn't mark usable data.
  if (sync.error && !sync.error->empty()) {
    status.error = sync.error;
  } else if (!status.ready) {
    status.error = last_error;
  }
  return status;
}

SyncNeed PhoneType::needs_sync() {
  if (lock_alive()) return SyncNeed::none;
  std::optional<std::string> source, last, next_try;
  {
    sqlite::Connection connection = store_.connect();
    source = meta_get(connection, "source");
    last = meta_get(connection, "last_full_sync");
    next_try = meta_get(connection, "next_try_at");
  }
  const WallTime now = clock_.now();
  // ISO times sort as text in the order of time, so no parsing is needed. The test stands before
  // the others so that a failed first sync waits for its retry time too.
  if (next_try && !next_try->empty() && *next_try > iso(now)) return SyncNeed::none;
  if (source != SOURCE_TAG || !last || last->empty()) return SyncNeed::first;
  if (whole_days(parse_iso(*last), now) >= STALE_DAYS) return SyncNeed::stale;
  return SyncNeed::none;
}

std::string PhoneType::download(std::string_view name, const Context& context) {
  std::string base = mirror();
  if (!base.starts_with("http")) throw std::runtime_error("No number-data server configured.");
  while (base.ends_with('/')) base.pop_back();
  const std::string url = base + "/v1/numbers/" + std::string(name);

  http::Client client;
  std::string failure;
  for (std::size_t attempt = 0; attempt <= DOWNLOAD_WAITS.size(); ++attempt) {
    try {
      http::Request request{.url = url, .headers = {{"User-Agent", std::string(USER_AGENT)}}};
      request.idle_timeout = DOWNLOAD_IDLE_TIMEOUT;
      http::Response response = client.send(request, context);
      if (!response.ok()) throw std::runtime_error(fmt::format("HTTP status {}", response.status));
      // Zip archives begin with PK. A page sent with a success status in place of the archive is
      // thus caught here and tried again.
      if (!response.body.starts_with("PK")) throw std::runtime_error("not a zip file");
      return std::move(response.body);
    } catch (const std::exception& error) {
      // A cancelled download leaves at once and is not counted as a failed attempt.
      context.throw_if_done();
      failure = url + ": " + error.what();
    }
    if (attempt < DOWNLOAD_WAITS.size() && !clock_.sleep(context, DOWNLOAD_WAITS[attempt])) {
      context.throw_if_done();
    }
  }
  throw std::runtime_error("Number data can't be downloaded right now (" + failure + ")");
}

void PhoneType::record_failure(const std::string& error) {
  // Memory is updated before the database, so the error is visible even if the writes below fail.
  update_state([&](SyncState& state) { state.error = error; });
  sqlite::Connection connection = store_.connect();
  meta_set(connection, "next_try_at", iso(clock_.now() + RETRY_AFTER));
  meta_set(connection, "last_error", utf8::head(error, ERROR_KEPT));
  connection.commit();
}

// The mutex makes the check and the start one step for threads of this process, and the file lock
// keeps out other processes. The caller owns the returned lock and must hold it for as long as the
// sync works.
files::Lock PhoneType::begin_sync() {
  const std::lock_guard starting(start_mutex_);
  if (state().running) throw SyncRunning();
  fs::create_directories(settings_.data);
  std::optional<files::Lock> lock = files::Lock::try_acquire(lock_path_);
  if (!lock) throw SyncRunning();
  // Replaces the whole state, which also clears the error of the previous sync.
  update_state([&](SyncState& state) { state = {.running = true, .started = clock_.now()}; });
  return std::move(*lock);
}

BuildResult PhoneType::sync(const Progress& progress, const Context& context) {
  return run_sync(begin_sync(), progress, context);
}

// Takes the lock by value only to hold it: it is released when this function returns or throws.
// The guard below is a local and runs before that, so the state is reset while the lock is still
// held.
BuildResult PhoneType::run_sync([[maybe_unused]] files::Lock lock, const Progress& progress,
                                const Context& context) {
  // Runs on failure as well. The error is left in the state for `status` to report.
  const ScopeExit finished([this] {
    update_state([](SyncState& state) {
      state.running = false;
      state.current.reset();
      state.progress = 0;
    });
  });
  const auto step = [&](int percent, const std::string& what) {
    update_state([&](SyncState& state) {
      state.progress = percent;
      state.current = what;
    });
    // Background syncs pass an empty callback, and their progress is seen only through the state.
    if (progress) progress(percent, what);
  };

  try {
    std::map<std::string, std::string, std::less<>> archives;
    for (std::size_t i = 0; i < std::size(SOURCES); ++i) {
      const std::string name(SOURCES[i]);
      // Each archive takes 12 percent: the first is announced at 2, the second at 14.
      step(2 + 12 * static_cast<int>(i), "downloading " + name);
      archives[name] = download(name, context);
    }
    return build(store_, archives, step, context);
  } catch (const std::exception& error) {
    // A sync cut short by the app's end has nothing to wait for.
    if (!context.done()) record_failure(error.what());
    throw;
  }
}

bool PhoneType::start_sync_thread(bool force) {
  if (lock_alive()) return false;
  // A forced start deletes the waiting time left by a failure and doesn't ask whether a sync is
  // due.
  if (force) {
    sqlite::Connection connection = store_.connect();
    connection.execute("DELETE FROM meta WHERE k='next_try_at'");
    connection.commit();
  } else if (needs_sync() == SyncNeed::none) {
    return false;
  }
  std::shared_ptr<files::Lock> lock;
  try {
    // Another starter may have won since the check at the top, so this exception means the same as
    // that check.
    lock = std::make_shared<files::Lock>(begin_sync());
  } catch (const SyncRunning&) {
    return false;
  }
  try {
    syncs_.start([this, lock, context = stopping_.context()] {
      name_this_thread("numberdb-sync");
      try {
        run_sync(std::move(*lock), {}, context);
      } catch (const std::exception&) {
        // The sync has recorded its failure.
      }
    });
  } catch (...) {
    // If the thread can't be started, `run_sync` never runs its own reset. Without this line the
    // state would stay running and block every later sync.
    update_state([](SyncState& state) { state.running = false; });
    throw;
  }
  return true;
}

// The limit applies to each carrier type separately, not to the whole list.
std::vector<std::pair<std::string, std::vector<CarrierCount>>> PhoneType::carrier_stats(int limit) {
  const auto rules = rules_.load();
  sqlite::Connection connection = store_.connect();
  std::vector<std::pair<std::string, std::vector<CarrierCount>>> stats;
  for (const char* type : {"W", "C", "I"}) {
    std::vector<CarrierCount>& counts =
        stats.emplace_back(type, std::vector<CarrierCount>{}).second;
    for (const sqlite::Row& row :
         connection.query("SELECT company, COUNT(*) n FROM blocks WHERE ctype=? GROUP BY company "
                          "ORDER BY n DESC LIMIT ?",
                          type, limit)) {
      const std::string company = row[0].text();
      // The line type comes from the rules and can differ from the group's type: under the default
      // rules a company matched by 'SPOK' is counted under W but shown as a pager.
      counts.push_back(
          {company, row[1].integer(), carrier_line_type(*rules, company, type).line_type});
    }
  }
  return stats;
}

}  // namespace qm::phonetype
