#include "app/server/leads/listing.h"

#include <string>

#include "app/server/core/helpers.h"

namespace qm::leads {
namespace {

std::int64_t clamped(const Params& params, std::string_view key, std::int64_t lo, std::int64_t hi,
                     std::int64_t fallback) {
  const auto found = params.find(key);
  if (found == params.end() || found->second.empty()) return fallback;
  return core::clamp(json::Value(found->second.front()), lo, hi, fallback);
}

// The map with only the given keys of `params`.
Params only(const Params& params, std::initializer_list<std::string_view> keys) {
  Params kept;
  for (const std::string_view key : keys) {
    if (const auto found = params.find(key); found != params.end()) kept.insert(*found);
  }
  return kept;
}

}  // namespace

json::Object list_leads(sqlite::Connection& connection, const Params& params) {
  const LeadFilter filter = lead_filters(params);
  const std::int64_t per = clamped(params, "per", 10, 200, DEFAULT_PER);
  const std::int64_t page = clamped(params, "page", 1, 1'000'000, 1);
  const std::string_view sort = sort_expression(first_value(params, "sort"));
  const std::string_view direction = first_value(params, "dir") == "asc" ? "ASC" : "DESC";

  const std::int64_t total =
      connection.scalar("SELECT COUNT(*) FROM leads WHERE " + filter.condition, filter.parameters)
          .integer();
  json::Array rows;
  for (const sqlite::Row& row : connection.query(
           "SELECT * FROM leads WHERE " + filter.condition + " ORDER BY " + std::string(sort) +
               " " + std::string(direction) + ", id DESC LIMIT ? OFFSET ?",
           filter.parameters, per, (page - 1) * per)) {
    rows.emplace_back(row.to_json());
  }

  const LeadFilter by_job = lead_filters(only(params, {"job"}));
  json::Array states;
  for (const sqlite::Row& row :
       connection.query("SELECT DISTINCT state FROM leads WHERE " + by_job.condition +
                            " AND state<>'' ORDER BY state",
                        by_job.parameters)) {
    states.emplace_back(row[0].to_json());
  }

  const LeadFilter by_list = lead_filters(only(params, {"job", "folder"}));
  json::Array categories;
  for (const sqlite::Row& row :
       connection.query("SELECT category, COUNT(*) n FROM leads WHERE " + by_list.condition +
                            " AND category<>'' GROUP BY category ORDER BY n DESC LIMIT 300",
                        by_list.parameters)) {
    categories.push_back(json::Array{row[0].to_json(), row[1].to_json()});
  }

  return {{"total", total},
          {"page", page},
          {"per", per},
          {"rows", std::move(rows)},
          {"states", std::move(states)},
          {"categories", std::move(categories)}};
}

}  // namespace qm::leads
