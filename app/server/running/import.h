// The import of a job's raw.csv into the app database, while its engine runs and once more after.
// Crash-safe: the byte offset of the results file is stored only after the database commit, so
// after any failure the same rows are read again and the repeats are dropped as duplicates.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/clean_leads/pipeline.h"
#include "common/sqlite.h"
#include "common/text.h"

namespace qm::core {
struct App;
}

namespace qm::running {

// The duplicate test of one import step: a key (place id, cid or phone) is known when a kept lead
// of any job has it as phone or place id, when a set-aside lead of a job of the same niche (or of
// a deleted job) has it, or when an earlier row of the step had it. Each key is looked up once.
class DbSeen final : public clean_leads::Seen {
 public:
  // Borrows `connection`. Without a niche key, every set-aside lead counts.
  DbSeen(sqlite::Connection& connection, std::optional<std::string> niche);

  bool contains(std::string_view key) override;
  void update(std::span<const std::string_view> keys) override;

 private:
  sqlite::Connection& connection_;
  std::optional<std::string> niche_;
  text::Set local_;
  text::Map<bool> cache_;
};

// Imports all that is new in the job's raw.csv, step by step, each step at most 32 MB under
// db_lock in one transaction. Returns the job's kept leads; 0 when the job does not exist. The
// caller must not hold db_lock. Errors of a step pass unchanged; what that step wrote to the
// database is not kept, and its rows are read again by the next call. `final` says that the
// engine has stopped; it reads the same, as a last line without its line feed may still grow.
std::int64_t import_job(core::App& app, std::int64_t job, bool final = false);

}  // namespace qm::running
