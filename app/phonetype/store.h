// The number database `numbers.sqlite`: its connections, the setting aside of a damaged file, the
// key/value facts of the last sync and the two cached lookups of classification.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/phonetype/report.h"
#include "common/clock.h"
#include "common/sqlite.h"

namespace qm::phonetype {

// What the database knows of one area code.
struct NpaEntry {
  std::string region;
  bool covered = false;     // in a region that the block data serves
  bool downloaded = false;  // its data has been built

  bool operator==(const NpaEntry&) const = default;
};

using NpaMap = std::unordered_map<int, NpaEntry>;

enum class Level { block, exchange };

// The record that serves a thousand numbers, and whether it is theirs or their whole exchange's.
struct Lookup {
  std::optional<BlockRecord> record;
  Level level = Level::block;
};

// Any thread may use it. Every connection that it lends or opens belongs to one thread at a time.
class Store {
 public:
  Store(std::filesystem::path folder, Clock& clock);

  const std::filesystem::path& folder() const { return folder_; }
  const std::filesystem::path& path() const { return path_; }
  Clock& clock() const { return clock_; }

  // A new connection, which the caller owns: creates the folder and an empty database when
  // missing, in write-ahead-log mode. A file found damaged is set aside once and a fresh one made;
  // other failures, and damage found again, reach the caller.
  sqlite::Connection connect();

  // Sets the damaged file aside as numbers.sqlite.corrupt-<YYYYMMDD-HHMMSS>, keeping only the
  // newest such copy, deletes its journal files and forgets all that the caches hold. Never fails.
  void quarantine();

  // Whether a database error means that the file is damaged.
  static bool is_corrupt(const std::exception& error);

  // The area codes, read again at most every 10 seconds; the block cache is emptied when they
  // changed. Database errors reach the caller and leave the caches as they were.
  std::shared_ptr<const NpaMap> npa_map();

  // The active record of the thousand numbers npa-nxx-x: a block record beats any record of the
  // whole exchange; the latest effective date wins. Answers, empty ones too, are cached.
  Lookup block_record(int npa, int nxx, char x);

  // After new data was committed: the next lookups read it.
  void data_replaced();

 private:
  class Lease;
  Lease borrow();
  void give_back(std::unique_ptr<sqlite::Connection> connection, std::uint64_t generation);
  void forget();

  const std::filesystem::path folder_;
  const std::filesystem::path path_;
  Clock& clock_;

  // Held while a connection sets up the file: its journal mode and its tables.
  std::mutex setup_mutex_;

  // Idle connections for the lookups, so that bulk classification opens none per number. A set
  // aside file raises the generation, and connections of an older one are closed.
  std::mutex pool_mutex_;
  std::vector<std::unique_ptr<sqlite::Connection>> idle_;
  std::uint64_t generation_ = 0;

  struct NpaCache {
    double at = 0;  // wall-clock seconds of the last refresh
    std::optional<std::string> version;
    std::shared_ptr<const NpaMap> map = std::make_shared<NpaMap>();
  };
  std::mutex npa_mutex_;
  NpaCache npa_cache_;

  std::mutex lookup_mutex_;
  std::unordered_map<std::uint32_t, Lookup> lookups_;

  // Counts the replacements of the data, so that a read that began before one is not kept.
  std::atomic<std::uint64_t> replacements_ = 0;
};

// Creates what is missing of the tables `blocks`, `npas` and `meta` and the index `blocks_key`.
void create_schema(sqlite::Connection& connection);

// The text stored under `key`, or nothing when there is no row.
std::optional<std::string> meta_get(sqlite::Connection& connection, std::string_view key);
// Stores `value` under `key` within the connection's transaction, which the caller commits.
void meta_set(sqlite::Connection& connection, std::string_view key, std::string_view value);

// Local time as YYYY-MM-DDTHH:MM:SS, which compares correctly as text.
std::string iso(WallTime time);

}  // namespace qm::phonetype
