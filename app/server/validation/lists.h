// Validation lists: creating pasted and uploaded ones, their views, exports and deletion, and
// turning validation on for scraped jobs. Each operation opens its own connections; the writers
// hold db_lock around their transaction.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/sqlite.h"

namespace qm::core {
struct App;
}

namespace qm::validation {

// The most raw numbers that one list may hold.
inline constexpr std::size_t MAX_BULK = 200'000;

// A request that is refused with this status and message; nothing was stored.
class Refusal : public std::runtime_error {
 public:
  Refusal(int code, const std::string& message) : std::runtime_error(message), status(code) {}
  int status;
};

// The folder of the stored uploads, <id>.csv.
std::filesystem::path validations_dir(const core::App& app);

// POST /api/validations: the list and all its numbers, and for a CSV upload its text, come into
// being in one transaction, or nothing does (Refusal). Wakes the validator. Returns {"id",
// "total", "phone_col", "eta_s"}.
json::Object create_list(core::App& app, const json::Object& body);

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

struct Download {
  std::string body;
  std::string content_type;
  std::string file_name;
};

// GET /api/validations/<id>/export: `what` a line-type selection, `format` "csv", "ghl" or
// "txt". Nothing for an unknown id or a scraped job's list. Writes nothing.
std::optional<Download> export_list(core::App& app, std::int64_t id, const std::string& what,
                                    const std::string& format);

// POST /api/validations/<id>/delete: the numbers, the row (unless a scraped job's list) and the
// stored upload. An unknown id changes nothing.
void delete_list(core::App& app, std::int64_t id);

// Turns validation on for each job that exists and gives it its list, in one transaction, then
// wakes the validator. Returns the number of ids given.
std::size_t validate_lists(core::App& app, const std::vector<std::int64_t>& jobs);

// The ids of every job whose validation is off.
std::vector<std::int64_t> unvalidated_jobs(core::App& app);

// A line-type selection: nothing for "", "all" or blanks (everything); else the named kinds among
// mobile, landline, voip and other, each once, in order (possibly none).
std::optional<std::vector<std::string>> line_set(std::string_view spec);

// The CRM tag of a line type: mobile-verified, landline, voip; "unchecked" for none or pending;
// else the type itself.
std::string ghl_tag(const std::optional<std::string>& line_type);

}  // namespace qm::validation
