#include "app/phonetype/store.h"

#include <algorithm>
#include <system_error>

#include "common/text.h"

namespace qm::phonetype {
namespace fs = std::filesystem;
namespace {

constexpr Duration BUSY_TIMEOUT = 30s;
constexpr double NPA_REFRESH_S = 10;
constexpr std::size_t LOOKUP_CACHE_LIMIT = 200'000;

const std::string SCHEMA = R"(
CREATE TABLE IF NOT EXISTS blocks (npa INTEGER, nxx INTEGER, x TEXT, ocn TEXT, company TEXT,
  ctype TEXT, rc TEXT, region TEXT, effdate TEXT, discdate TEXT, udate TEXT);
CREATE INDEX IF NOT EXISTS blocks_key ON blocks(npa, nxx, x);
CREATE TABLE IF NOT EXISTS npas (npa INTEGER PRIMARY KEY, region TEXT, us INTEGER DEFAULT 0,
  synced_at TEXT, records INTEGER, data_date TEXT, error TEXT);
CREATE TABLE IF NOT EXISTS meta (k TEXT PRIMARY KEY, v TEXT);
)";

BlockRecord record_of(const sqlite::Row& row) {
  return {
      .npa = static_cast<int>(row["npa"].integer()),
      .nxx = static_cast<int>(row["nxx"].integer()),
      .x = row["x"].text(),
      .ocn = row["ocn"].text(),
      .company = row["company"].text(),
      .ctype = row["ctype"].text(),
      .rc = row["rc"].text(),
      .region = row["region"].text(),
      .effdate = row["effdate"].text(),
      .discdate = row["discdate"].text(),
      .udate = row["udate"].text(),
  };
}

}  // namespace

class Store::Lease {
 public:
  Lease(Store& store, std::unique_ptr<sqlite::Connection> connection, std::uint64_t generation)
      : store_(store), connection_(std::move(connection)), generation_(generation) {}
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  ~Lease() { store_.give_back(std::move(connection_), generation_); }

  sqlite::Connection& operator*() const { return *connection_; }
  sqlite::Connection* operator->() const { return connection_.get(); }

 private:
  Store& store_;
  std::unique_ptr<sqlite::Connection> connection_;
  std::uint64_t generation_;
};

Store::Store(fs::path folder, Clock& clock)
    : folder_(std::move(folder)), path_(folder_ / "numbers.sqlite"), clock_(clock) {}

sqlite::Connection Store::connect() {
  fs::create_directories(folder_);
  for (int attempt = 1;; ++attempt) {
    {
      // A failure to open at all is no damage and is not retried.
      sqlite::Connection connection(path_, BUSY_TIMEOUT);
      try {
        // Of two first connections at once, one would fail to switch the new file to WAL
        // without waiting for the other.
        const std::lock_guard setting_up(setup_mutex_);
        (void)connection.scalar("PRAGMA journal_mode=WAL");
        create_schema(connection);
        return connection;
      } catch (const sqlite::DatabaseError& error) {
        if (attempt == 2 || !is_corrupt(error)) throw;
      }
    }
    quarantine();
  }
}

bool Store::is_corrupt(const std::exception& error) {
  if (dynamic_cast<const sqlite::CorruptionError*>(&error) != nullptr) return true;
  if (dynamic_cast<const sqlite::DatabaseError*>(&error) == nullptr) return false;
  const std::string message = text::lower(error.what());
  return text::contains(message, "not a database") || text::contains(message, "malformed") ||
         text::contains(message, "disk image");
}

void Store::quarantine() {
  forget();
  const std::string stamp = format_local(clock_.now(), "%Y%m%d-%H%M%S");
  const std::string name = path_.filename().string();
  std::error_code ignored;
  fs::rename(path_, folder_ / (name + ".corrupt-" + stamp), ignored);
  fs::remove(folder_ / (name + "-wal"), ignored);
  fs::remove(folder_ / (name + "-shm"), ignored);

  std::vector<fs::path> copies;
  for (fs::directory_iterator entry(folder_, ignored), end; !ignored && entry != end;
       entry.increment(ignored)) {
    if (entry->path().filename().string().starts_with(name + ".corrupt-")) {
      copies.push_back(entry->path());
    }
  }
  std::ranges::sort(copies);
  for (std::size_t i = 0; i + 1 < copies.size(); ++i) fs::remove(copies[i], ignored);
}

void Store::forget() {
  ++replacements_;
  {
    const std::lock_guard lock(pool_mutex_);
    idle_.clear();
    ++generation_;
  }
  {
    const std::lock_guard lock(npa_mutex_);
    npa_cache_ = NpaCache();
  }
  const std::lock_guard lock(lookup_mutex_);
  lookups_.clear();
}

Store::Lease Store::borrow() {
  std::uint64_t generation = 0;
  {
    const std::lock_guard lock(pool_mutex_);
    generation = generation_;
    if (!idle_.empty()) {
      std::unique_ptr<sqlite::Connection> connection = std::move(idle_.back());
      idle_.pop_back();
      return Lease(*this, std::move(connection), generation);
    }
  }
  return Lease(*this, std::make_unique<sqlite::Connection>(connect()), generation);
}

void Store::give_back(std::unique_ptr<sqlite::Connection> connection, std::uint64_t generation) {
  const std::lock_guard lock(pool_mutex_);
  if (generation == generation_) idle_.push_back(std::move(connection));
}

std::shared_ptr<const NpaMap> Store::npa_map() {
  const double now = to_seconds(clock_.now().time_since_epoch());
  {
    const std::lock_guard lock(npa_mutex_);
    if (now - npa_cache_.at <= NPA_REFRESH_S) return npa_cache_.map;
  }
  const std::uint64_t replacements = replacements_.load();
  auto map = std::make_shared<NpaMap>();
  std::optional<std::string> version;
  {
    const Lease connection = borrow();
    for (const sqlite::Row& row :
         connection->query("SELECT npa, region, us, synced_at FROM npas")) {
      map->emplace(static_cast<int>(row[0].integer()),
                   NpaEntry{row[1].text(), row[2].integer() != 0, !row[3].is_null()});
    }
    version = connection->scalar("SELECT MAX(synced_at) FROM npas").optional_text();
  }
  const std::lock_guard lock(npa_mutex_);
  if (replacements != replacements_.load()) return map;
  if (version != npa_cache_.version) {
    const std::lock_guard lookups(lookup_mutex_);
    lookups_.clear();
  }
  npa_cache_ = {now, std::move(version), map};
  return map;
}

Lookup Store::block_record(int npa, int nxx, char x) {
  const std::uint32_t key = (static_cast<std::uint32_t>(npa) << 20) |
                            (static_cast<std::uint32_t>(nxx) << 8) | static_cast<unsigned char>(x);
  {
    const std::lock_guard lock(lookup_mutex_);
    if (const auto found = lookups_.find(key); found != lookups_.end()) return found->second;
  }

  const std::uint64_t replacements = replacements_.load();
  const std::string today = format_local(clock_.now(), "%Y%m%d");
  std::vector<BlockRecord> blocks;
  std::vector<BlockRecord> exchanges;
  {
    const Lease connection = borrow();
    for (const sqlite::Row& row :
         connection->query("SELECT * FROM blocks WHERE npa=? AND nxx=? AND x IN (?, 'A')", npa, nxx,
                           std::string(1, x))) {
      BlockRecord record = record_of(row);
      const bool started = record.effdate.empty() || record.effdate <= today;
      const bool ended = !record.discdate.empty() && record.discdate <= today;
      if (!started || ended) continue;
      (record.x == "A" && x != 'A' ? exchanges : blocks).push_back(std::move(record));
    }
  }

  Lookup lookup;
  const std::vector<BlockRecord>& pool = blocks.empty() ? exchanges : blocks;
  lookup.level = blocks.empty() ? Level::exchange : Level::block;
  for (const BlockRecord& record : pool) {
    if (!lookup.record || record.effdate > lookup.record->effdate) lookup.record = record;
  }

  const std::lock_guard lock(lookup_mutex_);
  if (replacements != replacements_.load()) return lookup;
  if (lookups_.size() > LOOKUP_CACHE_LIMIT) lookups_.clear();
  lookups_[key] = lookup;
  return lookup;
}

void Store::data_replaced() {
  ++replacements_;
  {
    const std::lock_guard lock(lookup_mutex_);
    lookups_.clear();
  }
  const std::lock_guard lock(npa_mutex_);
  npa_cache_.at = 0;
}

void create_schema(sqlite::Connection& connection) { connection.execute_script(SCHEMA); }

std::optional<std::string> meta_get(sqlite::Connection& connection, std::string_view key) {
  const std::optional<sqlite::Row> row = connection.first("SELECT v FROM meta WHERE k=?", key);
  if (!row) return std::nullopt;
  return (*row)[0].text();
}

void meta_set(sqlite::Connection& connection, std::string_view key, std::string_view value) {
  connection.execute("INSERT OR REPLACE INTO meta (k, v) VALUES (?, ?)", key, value);
}

std::string iso(WallTime time) { return format_local(time, "%Y-%m-%dT%H:%M:%S"); }

}  // namespace qm::phonetype
