// How an engine run ended: one ordered list of rules from the facts of the run to the job's new
// status, message and stop reason, then the automatic pause after a block or an empty run and the
// automatic continue after an early exit. Pure, apart from the two operations that the facts
// carry, which it calls only when a rule needs them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/duration.h"
#include "common/process.h"

namespace qm::running {

// Minutes of the first to the sixth block pause.
inline constexpr std::array<int, 6> BLOCK_WAITS = {20, 40, 60, 90, 120, 120};
inline constexpr int AUTO_CONTINUES = 3;

extern const std::string_view OFFLINE_MSG;

// Browser network-error names that hint at a lost connection.
inline constexpr std::array<std::string_view, 6> OFFLINE_MARKERS = {
    "ERR_INTERNET_DISCONNECTED", "ERR_NAME_NOT_RESOLVED",   "ERR_NETWORK_CHANGED",
    "ERR_NETWORK_IO_SUSPENDED",  "ERR_ADDRESS_UNREACHABLE", "ERR_NETWORK_ACCESS_DENIED"};

bool has_offline_marker(std::string_view log);

// The run's own error-level log entries.
std::int64_t error_entries(std::string_view log);

struct RunFacts {
  bool stopping = false;   // the app shuts down
  bool cancelled = false;  // the user asked to cancel
  std::string reason;      // why the app ended the run: "", "offline", "target" or "blocked"
  process::ExitStatus exit;
  std::string_view run_log;  // what this run added to scraper.log
  bool offline = false;
  bool area_job = false;
  std::int64_t done_now = 0;  // areas finished in this run
  std::int64_t rows_now = 0;  // raw rows read in this run
  std::int64_t raw_rows = 0;  // raw rows of the job in all
  std::int64_t left = 0;      // areas still to do
  std::int64_t so_far = 0;    // the job's leads
  std::int64_t block_retries = 0;
  std::int64_t auto_retries = 0;
  WallTime now;
  // Whether a one-query probe still finds a place; asked only by the block rule.
  std::function<bool()> google_alive;
  // Puts the empty areas of this run back and says how many; called when the run is blocked.
  std::function<std::int64_t()> rollback;
};

struct RunVerdict {
  std::string status;
  std::string error;
  std::string stop_reason;
  std::int64_t block_retries = 0;
  std::optional<std::string> retry_at;  // local time "YYYY-MM-DD HH:MM:SS"
  std::int64_t auto_retries = 0;
  bool no_browser = false;  // the run found no browser to drive

  bool operator==(const RunVerdict&) const = default;
};

// 0, an end by the terminate signal, and 143 (the same, relayed) are normal ends.
bool normal_exit(const process::ExitStatus& exit);

// The exit status as a number: the code, or minus the signal.
int exit_number(const process::ExitStatus& exit);

RunVerdict run_outcome(const RunFacts& facts);

}  // namespace qm::running
