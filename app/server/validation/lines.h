// What the validation and the lead table share about line types: their labels, selections of
// them and their CRM tags, the test that a lead has a phone, the grouped count, and the list row
// of a validated job.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "common/json.h"
#include "common/sqlite.h"

namespace qm::validation {

// The label of a stored line type; "Not checked yet" for any other text, null included.
std::string_view line_label(std::string_view line_type);

// Whether a stored line type is mobile, landline or voip.
bool is_main_type(std::string_view type);

// A line-type selection: nothing for "", "all" or blanks (everything); else the named kinds among
// mobile, landline, voip and other, each once, in order (possibly none).
std::optional<std::vector<std::string>> line_set(std::string_view spec);

// The CRM tag of a line type: mobile-verified, landline, voip; "unchecked" for none or pending;
// else the type itself.
std::string ghl_tag(const std::optional<std::string>& line_type);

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
