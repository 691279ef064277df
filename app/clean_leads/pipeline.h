// Raw rows of results files to clean lead rows: the job's filters, de-duplication and the
// cleaning of each field. Pure: no files, no database, no threads.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/clean_leads/row.h"
#include "app/clean_leads/seen.h"
#include "app/clean_leads/seen_set.h"
#include "common/text.h"

namespace qm::clean_leads {

// The columns of the CRM contact import, which are the first eleven fields of a CleanRow.
inline constexpr std::array<std::string_view, 11> GHL_COLUMNS = {
    "Company Name", "Phone",       "Email",    "Website", "Address", "City",
    "State",        "Postal Code", "Category", "Rating",  "Reviews"};

struct CleanRow {
  std::string company_name;
  std::string phone;  // E.164, or empty
  std::string email;
  std::string website;
  std::string address;
  std::string city;
  std::string state;
  std::string postal_code;
  std::string category;
  std::string rating;
  std::string reviews;
  std::string place_id;  // the cid when the row has no place id
  bool toll_free = false;
  std::string input_id;

  // The values under GHL_COLUMNS, in their order; they point into the row.
  std::array<std::string_view, GHL_COLUMNS.size()> ghl_values() const;

  bool operator==(const CleanRow&) const = default;
};

// How many rows were taken, and why each was dropped or kept. Every row counts under `rows` and
// under exactly one of the reasons from `incomplete` to `dup`, or under `kept`; `toll_free` counts
// kept rows with a toll-free number.
struct Stats {
  std::size_t rows = 0;
  std::size_t incomplete = 0;    // ragged records
  std::size_t closed = 0;        // closed for good
  std::size_t no_match = 0;      // none of the include words
  std::size_t excluded = 0;      // an exclude word
  std::size_t has_website = 0;   // a company website, where only rows without one are wanted
  std::size_t no_website = 0;    // no company website, where one is required
  std::size_t no_email = 0;      // no usable e-mail address, where one is required
  std::size_t no_phone = 0;      // no valid phone, where one is required
  std::size_t not_business = 0;  // a place such as a town, without a phone
  std::size_t dup = 0;           // a business already seen
  std::size_t toll_free = 0;
  std::size_t kept = 0;

  bool operator==(const Stats&) const = default;
};

struct Options {
  std::vector<std::string> include;  // lower case; a row needs one of them, when any are given
  std::vector<std::string> exclude;  // lower case; a row with one is dropped
  bool no_website = false;           // keep only rows without a company website
  bool keep_closed = false;
  std::string country = "us";  // the numbering rules of the phones: us, ca, gb or au
  bool require_phone = true;
  bool require_website = false;
  bool require_email = false;
};

// The comma-separated words of `arg`, trimmed and in lower case, without empty ones.
std::vector<std::string> keywords(std::string_view arg);

// Cleans rows one at a time, so that rows may come from a stream. Not thread-safe; `seen`, when
// given, must outlive the cleaner and serve no other cleaner at the same time.
class RowCleaner {
 public:
  explicit RowCleaner(Options options, Seen* seen = nullptr);

  // Counts the row, and gives its clean form when it is kept; then its keys are seen. Throws only
  // what the seen collection throws.
  std::optional<CleanRow> clean(const RawRow& row);

  const Stats& stats() const { return stats_; }

 private:
  Options options_;
  SeenSet own_seen_;
  Seen* seen_;
  Stats stats_;
};

struct Cleaned {
  std::vector<CleanRow> rows;
  Stats stats;
};

// The kept rows of `rows` in their order, and the counts. Without `seen`, repeats are recognised
// within this call only.
Cleaned process_rows(std::span<const RawRow> rows, const Options& options, Seen* seen = nullptr);

}  // namespace qm::clean_leads
