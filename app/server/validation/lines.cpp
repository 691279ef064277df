/*
 * Turns stored line-type texts into labels, CRM tags and grouped counts, parses a selection of
 * types, and creates or reopens the list row of a job. The text functions keep no state. The two
 * database functions work on the caller's connection and never commit, so their effect belongs to
 * the caller's transaction.
 */
#include "app/server/validation/lines.h"

#include <algorithm>
#include <array>

#include "app/phonetype/result.h"
#include "app/server/core/helpers.h"
#include "common/text.h"
#include "common/utf8.h"

namespace qm::validation {
namespace {

// In the order of phonetype::LINE_TYPES.
constexpr std::array<std::string_view, phonetype::LINE_TYPES.size()> LINE_LABELS = {
    "Mobile", "Landline", "VoIP", "Toll-free", "Pager", "Premium", "Other", "Unknown", "Invalid"};

// A niche as shown: each word's first character in upper case, words joined by one blank.
std::string cap_words(std::string_view s) {
  std::string out;
  for (const std::string_view word : text::words(s)) {
    if (!out.empty()) out += ' ';
    // Decoding gives the byte length of the first character, so a multi-byte letter is raised
    // whole. The rest stays as written: "HVAC repair" becomes "HVAC Repair".
    const utf8::Decoded first = utf8::decode(word);
    out += text::upper(word.substr(0, first.size));
    out += word.substr(first.size);
  }
  return out;
}

}  // namespace

std::string_view line_label(std::string_view line_type) {
  const std::optional<phonetype::LineType> type = phonetype::parse_line_type(line_type);
  return type ? LINE_LABELS[static_cast<std::size_t>(*type)] : "Not checked yet";
}

json::Object line_counts(sqlite::Connection& con, std::string_view table, std::string_view where,
                         const sqlite::Values& params) {
  json::Object counts;
  // Zeros go in first because GROUP BY returns no row for a type that no record has.
  for (const std::string_view key : phonetype::LINE_TYPES) counts[key] = 0;
  const std::string_view pending = phonetype::name_of(phonetype::LineType::pending);
  counts[pending] = 0;
  const std::string sql = "SELECT line_type t, COUNT(*) n FROM " + std::string(table) + " WHERE " +
                          std::string(where) + " GROUP BY line_type";
  for (const sqlite::Row& row : con.query(sql, params)) {
    std::string_view key = pending;
    if (!row[0].is_null()) {
      const std::string_view type = row[0].view();
      key = phonetype::parse_line_type(type) || type == pending ? type : "other";
    }
    // Adds instead of assigning, since several groups can meet in one key: NULL and "pending" both
    // count as pending, and 4 "other" plus 3 of an unknown text give 7.
    counts[key] = counts[key].as_int64() + row[1].integer();
  }
  return counts;
}

void ensure_list_validation(sqlite::Connection& con, const sqlite::Row& job, const Clock& clock) {
  const std::int64_t id = job["id"].integer();
  if (con.first("SELECT 1 FROM validations WHERE kind='list' AND job_id=?", id)) {
    // Reopening clears only the finish time; the name, country and creation time stay.
    con.execute("UPDATE validations SET finished_at=NULL WHERE kind='list' AND job_id=?", id);
    return;
  }
  std::string name = cap_words(job["niche"].text());
  if (const std::string scope = job["scope"].text(); !scope.empty()) name += " \u00B7 " + scope;
  con.execute(
      "INSERT INTO validations (kind, name, job_id, country, created_at) VALUES "
      "('list',?,?,?,?)",
      name, id, job["country"].text(), core::now(clock));
}

bool is_main_type(std::string_view type) {
  return type == "mobile" || type == "landline" || type == "voip";
}

std::optional<std::vector<std::string>> line_set(std::string_view spec) {
  const std::string wanted = text::lower(text::trim(spec));
  // No value means no filter, whereas the empty vector returned for "fax" selects nothing; callers
  // must keep the two apart.
  if (wanted.empty() || wanted == "all") return std::nullopt;
  std::vector<std::string> kinds;
  for (const std::string_view piece : text::split(wanted, ",")) {
    const std::string kind(text::trim(piece));
    // Unknown words and repeats are passed over: "Mobile, fax,mobile" gives just "mobile".
    if ((is_main_type(kind) || kind == "other") && std::ranges::find(kinds, kind) == kinds.end()) {
      kinds.push_back(kind);
    }
  }
  return kinds;
}

std::string ghl_tag(const std::optional<std::string>& line_type) {
  if (!line_type || line_type->empty() || *line_type == "pending") return "unchecked";
  if (*line_type == "mobile") return "mobile-verified";
  return *line_type;
}

}  // namespace qm::validation
