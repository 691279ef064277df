/*
 * Answers one request for the lead table with a page of rows, the total and the two facets.
 * `lead_filters` turns the parameters into a condition with its bound values, which the page query
 * and the count share. The facets build their filters from a reduced copy of the parameters, so
 * picking a state or category does not shrink the pickers. Each condition is joined straight after
 * WHERE, so it must be a complete expression even when nothing is filtered.
 */
#include "app/server/leads/listing.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/server/core/helpers.h"
#include "app/server/leads/sort_keys.h"
#include "common/text.h"

namespace qm::leads {
namespace {

constexpr std::size_t MAX_CATEGORIES = 300;

// A parameter that is absent, or present without a value, gives `fallback` as it is. Of a repeated
// parameter the first value counts.
std::int64_t clamped(const core::Query& params, std::string_view key, std::int64_t lo,
                     std::int64_t hi, std::int64_t fallback) {
  const auto found = params.find(key);
  if (found == params.end() || found->second.empty()) return fallback;
  return core::clamp(json::Value(found->second.front()), lo, hi, fallback);
}

// The map with only the given keys of `params`.
core::Query only(const core::Query& params, std::initializer_list<std::string_view> keys) {
  core::Query kept;
  for (const std::string_view key : keys) {
    if (const auto found = params.find(key); found != params.end()) kept.insert(*found);
  }
  return kept;
}

}  // namespace

json::Object list_leads(sqlite::Connection& connection, const core::Query& params) {
  const LeadFilter filter = lead_filters(params);
  const std::int64_t per = clamped(params, "per", 10, 200, DEFAULT_PER);
  const std::int64_t page = clamped(params, "page", 1, 1'000'000, 1);
  const std::string_view sort = sort_expression(core::first_value(params, "sort"));
  // Any text but "asc" gives DESC, so the request's own text does not get into the statement here.
  const std::string_view direction = core::first_value(params, "dir") == "asc" ? "ASC" : "DESC";

  // The id settles equal sort keys; without it, rows with the same key could move between pages
  // and be shown twice or missed. The text is used twice below: inside to choose the page's ids,
  // outside because `IN` does not keep their order.
  const std::string order =
      " ORDER BY " + std::string(sort) + " " + std::string(direction) + ", id DESC";
  json::Array rows;
  // The page's ids first, then their rows: sorting carries the key and the id of each lead
  // rather than its whole row.
  for (const sqlite::Row& row :
       connection.query("SELECT * FROM leads WHERE id IN (SELECT id FROM leads WHERE " +
                            filter.condition + order + " LIMIT ? OFFSET ?)" + order,
                        filter.parameters, per, (page - 1) * per)) {
    json::Object lead = row.to_json();
    // The sort keys are the database's business, not the lead's.
    for (const SortKey& key : SORT_KEYS) lead.stable_erase(key.key);
    rows.emplace_back(std::move(lead));
  }
  // A page that is neither full nor empty is the last one, and tells the total without a second
  // pass over the leads, which a text search makes costly.
  const auto on_page = static_cast<std::int64_t>(rows.size());
  // With `per` 50, page 3 with 20 rows gives 2 * 50 + 20 = 120. An empty page 1 gives 0, but an
  // empty later page may lie far past the end, so it needs the count, as does a full page.
  const std::int64_t total =
      (on_page > 0 || page == 1) && on_page < per
          ? (page - 1) * per + on_page
          : connection
                .scalar("SELECT COUNT(*) FROM leads WHERE " + filter.condition, filter.parameters)
                .integer();

  json::Array states;
  json::Array categories;
  const LeadFilter by_list = lead_filters(only(params, {"job", "folder"}));
  // Without a folder, the states and the categories depend on `job` alone. With one, only the
  // categories are narrowed by it, so the two need separate conditions and queries.
  if (core::first_value(params, "folder").empty()) {
    // Both facets have the same condition: one pass gives them, counted here rather than sorted
    // by the database.
    text::Set state_set;
    text::Map<std::int64_t> category_counts;
    for (const sqlite::Row& row : connection.query(
             "SELECT state, category FROM leads WHERE " + by_list.condition, by_list.parameters)) {
      if (const std::string_view state = row[0].view(); !state.empty()) {
        if (!state_set.contains(state)) state_set.emplace(state);
      }
      if (const std::string_view category = row[1].view(); !category.empty()) {
        // Looked up by view first, so that a string is built only for a category not seen before.
        if (const auto found = category_counts.find(category); found != category_counts.end()) {
          ++found->second;
        } else {
          category_counts.emplace(std::string(category), 1);
        }
      }
    }
    std::vector<std::string> sorted_states(state_set.begin(), state_set.end());
    std::sort(sorted_states.begin(), sorted_states.end());
    for (const std::string& state : sorted_states) states.emplace_back(state);
    std::vector<std::pair<std::string, std::int64_t>> ranked(category_counts.begin(),
                                                             category_counts.end());
    // Highest count first, equal counts by name: Roofer 9, Electrician 7, Plumber 7. The name
    // makes the order, and so the cut below, the same on every request.
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
      return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    // Cut after the sort, so that the rarest categories are the ones dropped.
    if (ranked.size() > MAX_CATEGORIES) ranked.resize(MAX_CATEGORIES);
    for (const auto& [category, n] : ranked) categories.push_back(json::Array{category, n});
  } else {
    const LeadFilter by_job = lead_filters(only(params, {"job"}));
    for (const sqlite::Row& row :
         connection.query("SELECT DISTINCT state FROM leads WHERE " + by_job.condition +
                              " AND state<>'' ORDER BY state",
                          by_job.parameters)) {
      states.emplace_back(row[0].to_json());
    }
    for (const sqlite::Row& row :
         connection.query("SELECT category, COUNT(*) n FROM leads WHERE " + by_list.condition +
                              " AND category<>'' GROUP BY category ORDER BY n DESC LIMIT " +
                              std::to_string(MAX_CATEGORIES),
                          by_list.parameters)) {
      categories.push_back(json::Array{row[0].to_json(), row[1].to_json()});
    }
  }

  return {{"total", total},
          {"page", page},
          {"per", per},
          {"rows", std::move(rows)},
          {"states", std::move(states)},
          {"categories", std::move(categories)}};
}

}  // namespace qm::leads
