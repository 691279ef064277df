/*
 * Translates the query parameters of the lead table into an SQL condition and the values bound to
 * it. lead_filters adds one condition for each parameter that is set and joins them with AND. The
 * placeholders are positional, so a condition and its values must be added in the same step; the
 * order of the steps is then the order of the values. sort_expression likewise answers only with
 * expressions from its own table, never with the caller's text.
 */
#include "app/server/leads/filters.h"

#include <algorithm>
#include <array>
#include <utility>

#include "app/server/core/helpers.h"
#include "app/server/leads/sort_keys.h"
#include "app/server/validation/lines.h"
#include "common/text.h"

namespace qm::leads {
namespace {

// Company and city sort by their stored folded keys, which order as "company COLLATE QNFOLD" and
// "city COLLATE QNFOLD" would, without folding two texts at every comparison.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> SORTS = {{
    {"id", "id"},
    {"company", SORT_KEYS[0].key},
    {"city", SORT_KEYS[1].key},
    {"state", "state"},
    {"rating", "CAST(rating AS REAL)"},
    {"reviews", "CAST(reviews AS INTEGER)"},
}};

// Only the first value of a repeated key counts, and only its outer spaces go: "Yes" is not "yes"
// in the comparisons below.
std::string_view filter_value(const core::Query& params, std::string_view key) {
  return text::trim(core::first_value(params, key));
}

void add_line_rule(std::string_view value, std::vector<std::string>& conditions,
                   sqlite::Values& parameters) {
  // This must come before line_set, which knows no type called "pending" and would return an empty
  // list, and so a condition that matches nothing.
  if (value == "pending") {
    conditions.push_back("line_type IS NULL AND " + std::string(validation::HAS_PHONE));
    return;
  }
  const std::optional<std::vector<std::string>> selection = validation::line_set(value);
  if (!selection) return;
  std::vector<std::string> named;
  bool other = false;
  for (const std::string& name : *selection) {
    if (name == "other") {
      other = true;
    } else {
      named.push_back(name);
    }
  }
  std::vector<std::string> alternatives;
  if (!named.empty())
    alternatives.push_back("line_type IN (" + sqlite::placeholders(named.size()) + ")");
  if (other) {
    alternatives.emplace_back(
        "(line_type IS NOT NULL AND line_type NOT IN ('mobile','landline','voip'))");
  }
  // A selection in which no name was recognised, such as "fax", becomes "0" and finds no lead,
  // whereas a blank or "all" adds no condition and finds them all. The brackets keep the OR from
  // mixing with the surrounding ANDs.
  conditions.push_back(alternatives.empty() ? "0" : "(" + text::join(alternatives, " OR ") + ")");
  parameters.insert(parameters.end(), named.begin(), named.end());
}

}  // namespace

std::int64_t row_id(std::string_view text) {
  // Fifteen digits stay far below the limit of a 64-bit integer, so the sum below cannot overflow.
  if (text.empty() || text.size() > 15 || !text::all_digits(text)) return -1;
  std::int64_t value = 0;
  for (const char c : text) value = value * 10 + (c - '0');
  return value;
}

LeadFilter lead_filters(const core::Query& params) {
  // The constant first condition keeps the text valid after WHERE when no filter is set.
  std::vector<std::string> conditions = {"1=1"};
  sqlite::Values parameters;
  if (const std::string_view folder = filter_value(params, "folder"); !folder.empty()) {
    conditions.emplace_back("job_id IN (SELECT id FROM jobs WHERE folder_id=?)");
    // A folder that is no id is bound as -1 rather than ignored, so a mistyped folder does not
    // widen the list to all leads.
    parameters.emplace_back(row_id(folder));
  }
  if (const std::string_view job = filter_value(params, "job"); !job.empty() && job != "all") {
    conditions.emplace_back("job_id=?");
    parameters.emplace_back(row_id(job));
  }
  if (const std::string_view state = filter_value(params, "state"); !state.empty()) {
    conditions.emplace_back("state=?");
    parameters.emplace_back(state);
  }
  const std::string_view web = filter_value(params, "web");
  // In SQLite, NOT binds more loosely than =, so it negates the whole comparison in
  // SOCIAL_SITE_SQL. A null website fails the first test, as null <> '' is not true; the "no" case
  // therefore has to name null itself.
  if (web == "yes")
    conditions.push_back("(website<>'' AND NOT " + std::string(SOCIAL_SITE_SQL) + ")");
  if (web == "no") {
    conditions.push_back("(website IS NULL OR website='' OR " + std::string(SOCIAL_SITE_SQL) + ")");
  }
  if (filter_value(params, "email") == "yes") conditions.emplace_back("email<>''");
  if (filter_value(params, "toll") == "hide") conditions.emplace_back("toll_free=0");
  if (const std::string_view category = filter_value(params, "cat"); !category.empty()) {
    conditions.emplace_back("category=?");
    parameters.emplace_back(category);
  }
  add_line_rule(filter_value(params, "line"), conditions, parameters);
  if (const std::string_view q = filter_value(params, "q"); !q.empty()) {
    conditions.emplace_back("search_hit(?, company, phone, city, category, website)=1");
    // The search text is folded once here and not again for each lead: " Café " is bound as
    // "cafe".
    parameters.emplace_back(core::fold(q));
  }
  return {text::join(conditions, " AND "), std::move(parameters)};
}

std::string_view sort_expression(std::string_view key) {
  for (const auto& [name, expression] : SORTS) {
    if (name == key) return expression;
  }
  // An unknown key takes the first entry of SORTS, so "id" has to stay at the front.
  return SORTS.front().second;
}

}  // namespace qm::leads
