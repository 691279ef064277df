// What the validation shares about line types: their labels, the test that a lead has a phone, the
// grouped count, and the list row of a validated job.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "common/json.h"
#include "common/sqlite.h"

namespace qm::validation {

// The label of a stored line type; "Not checked yet" for any other text, null included.
std::string_view line_label(std::string_view line_type);

// The SQL condition, over `leads` alone, that a lead has a phone.
inline constexpr std::string_view HAS_PHONE = "phone IS NOT NULL AND phone<>''";

// One count a line type, every one present: the nine stored ones in their order, then "pending",
// as which a NULL line type counts; a stored text outside the nine counts as other. `table` and
// `where` are the program's own texts; request values go in `params`.
json::Object line_counts(sqlite::Connection& con, std::string_view table, std::string_view where,
                         const sqlite::Values& params);

// Gives the job (a row of "SELECT * FROM jobs") its list of kind "list", or reopens the one it
// has, made now by `clock`. Runs in the caller's transaction, which must hold db_lock; commits
// nothing.
void ensure_list_validation(sqlite::Connection& con, const sqlite::Row& job, const Clock& clock);

}  // namespace qm::validation
