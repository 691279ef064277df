// What the validation shares about line types: the count keys, their labels, the test that a lead
// has a phone, the grouped count, and the list row of a validated job.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "common/json.h"
#include "common/sqlite.h"

namespace qm::validation {

// The nine stored line types, then "pending" for a number without one.
inline constexpr std::array<std::string_view, 10> LINE_KEYS = {
    "mobile",  "landline", "voip",    "tollfree", "pager",
    "premium", "other",    "unknown", "invalid",  "pending"};

// The label of a stored line type; "Not checked yet" for any other text, null included.
std::string_view line_label(std::string_view line_type);

// The SQL condition, over `leads` alone, that a lead has a phone.
inline constexpr std::string_view HAS_PHONE = "phone IS NOT NULL AND phone<>''";

// One count a key of LINE_KEYS, every key present, in key order: a NULL line type counts as
// pending, a stored text outside the nine as other. `table` and `where` are the program's own
// texts; request values go in `params`.
json::Object line_counts(sqlite::Connection& con, std::string_view table, std::string_view where,
                         const sqlite::Values& params);

// A niche as shown: each word's first character in upper case, words joined by one blank.
std::string cap_words(std::string_view s);

// Gives the job (a row of "SELECT * FROM jobs") its list of kind "list", or reopens the one it
// has, made now by `clock`. Runs in the caller's transaction, which must hold db_lock; commits
// nothing.
void ensure_list_validation(sqlite::Connection& con, const sqlite::Row& job, const Clock& clock);

}  // namespace qm::validation
