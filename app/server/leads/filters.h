// The one translation of the lead table's query parameters into an SQL condition over `leads`,
// shared by the listing and the export so that a list and its download hold the same leads.
// Every value is bound as a parameter; no input reaches the SQL text. Pure; any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/server/core/query.h"
#include "common/sqlite.h"

namespace qm::leads {

// A website that is no company site of its own (a social or directory page, or none).
inline constexpr std::string_view SOCIAL_SITE_SQL = "is_social(website)=1";

// An id of 1 to 15 ASCII digits, leading zeros allowed; -1 for anything else.
std::int64_t row_id(std::string_view text);

struct LeadFilter {
  std::string condition;  // usable after WHERE
  sqlite::Values parameters;
};

// The condition of the keys folder, job, state, web, email, toll, cat, line and q. Never fails.
LeadFilter lead_filters(const core::Query& params);

// The ORDER BY expression of a sort key; that of "id" for an unknown key.
std::string_view sort_expression(std::string_view key);

}  // namespace qm::leads
