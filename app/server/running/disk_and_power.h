// Giving disk space back, and the power and disk status that the interface shows.
#pragma once

#include <cstdint>
#include <optional>

#include "common/json.h"

namespace qm::core {
struct App;
}

namespace qm::running {

struct Freed {
  std::int64_t lists = 0;        // finished area jobs of which a file was deleted
  std::int64_t freed_bytes = 0;  // sizes of the deleted files

  json::Object to_json() const;
};

// Deletes raw.csv, scraper.log and queries.txt of every area job that is done with stop reason
// complete, target or nothing_left; keeps the rest of the folder and every row. Missing and
// undeletable files are skipped. Takes db_lock around its query only; throws
// sqlite::DatabaseError.
Freed free_space(core::App& app);

struct PowerStatus {
  bool ac = true;
  std::optional<int> battery;
  bool kept_awake = false;  // a job runs
  std::int64_t disk_free_mb = 0;

  json::Object to_json() const;
};

// Asks the system for its power source (mains power and no battery level when it cannot tell)
// and the disk for its room. Blocks up to about 5 seconds; never throws.
PowerStatus power_status(const core::App& app);

}  // namespace qm::running
