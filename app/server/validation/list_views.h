// The views of validation lists: the list of them, and one with a page of its numbers. Only
// reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/json.h"
#include "common/sqlite.h"

namespace qm::core {
struct App;
}

namespace qm::validation {

// The list's row with its counts, total, done, scraping, mobile_pct, state and eta_s.
json::Object validation_view(core::App& app, sqlite::Connection& con, const sqlite::Row& list);

// GET /api/validations: {"items": the newest 200 views, "unvalidated": {"lists", "numbers"}}.
json::Object list_validations(core::App& app);

struct Page {
  json::Value per;   // as given, null when absent
  json::Value page;  // as given, null when absent
  std::string line;  // "mobile", "landline", "voip", "other", "pending", or anything for all
};

// GET /api/validations/<id>: the view with a page of its numbers; nothing for an unknown id.
std::optional<json::Object> validation_detail(core::App& app, std::int64_t id, const Page& page);

}  // namespace qm::validation
