// Reads the rows that the engine appended to a job's raw.csv since the last import. The file may
// end inside a record at any moment; only complete records are taken, and the byte offset up to
// which the file is consumed is kept, with the file's header, in import_state.json.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/clean_leads/row.h"
#include "common/json.h"

namespace qm::running {

// The most bytes of the results file that one read takes.
inline constexpr std::uint64_t MAX_CHUNK = 32'000'000;
// A chunk without a complete record is given up once it is longer than this.
inline constexpr std::uint64_t MAX_RECORD = 4'000'000;

// The stored state of one job's import: {"offset": n, "header": [names] or null}. Keys read from
// the file keep their order.
struct ImportState {
  std::filesystem::path path;
  json::Object value;

  std::uint64_t offset() const;
  // Nothing until the header was read.
  std::optional<std::vector<std::string>> header() const;
};

// The new complete records of one read, each with as many fields as the header. Not movable:
// the rows point into it.
class NewRows {
 public:
  NewRows() = default;
  NewRows(const NewRows&) = delete;
  NewRows& operator=(const NewRows&) = delete;

  const std::vector<clean_leads::RawRow>& rows() const { return rows_; }
  bool empty() const { return rows_.empty(); }

 private:
  friend class ResultsReader;

  std::optional<clean_leads::Header> header_;
  std::string text_;
  std::deque<std::string> unescaped_;
  std::vector<std::string_view> cells_;
  std::vector<clean_leads::RawRow> rows_;
};

struct ReadResult {
  std::unique_ptr<NewRows> rows;
  // The state that the read reached, when it moved and was held back; store it with `save`.
  std::optional<ImportState> pending;
};

// The reader of one job folder. Not thread-safe: the import holds the database lock around it.
class ResultsReader {
 public:
  explicit ResultsReader(std::filesystem::path job_folder);

  // Reads at most MAX_CHUNK bytes from the stored offset and returns the complete records. The
  // new state is written at once unless `defer` is set, in which case it is returned to be saved
  // after the caller's commit. Skips of an oversized record are written at once even then. A
  // missing raw.csv gives nothing; a state file that is missing or not valid starts from the
  // beginning, as does a results file shorter than the stored offset. Invalid UTF-8 becomes
  // U+FFFD, NUL bytes are dropped, and a malformed record is skipped alone. Throws
  // std::system_error when an existing file cannot be read or the state cannot be written.
  ReadResult read_new_rows(bool defer = false) const;

  // The stored offset; 0 when the state file is missing or not valid.
  std::uint64_t stored_offset() const;

  std::filesystem::path results_path() const { return folder_ / "raw.csv"; }
  std::filesystem::path state_path() const { return folder_ / "import_state.json"; }

 private:
  ImportState load_state() const;

  std::filesystem::path folder_;
};

// Replaces the state file atomically with the one-line JSON of `state`.
void save_import_state(const ImportState& state);

}  // namespace qm::running
