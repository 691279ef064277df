// Turning a search into a queued job: the checks, the plan against what is covered, the job row,
// its validation list and its folder with the area plan, as one unit under the app's db_lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "app/server/planning/search.h"
#include "common/json.h"

namespace qm::core {
struct App;
}

namespace qm::planning {

// A search that cannot make a job, with what the user should do.
struct Refusal {
  int status;  // 400, or 409 for a search already waiting or running
  std::string message;

  bool operator==(const Refusal&) const = default;
};

struct Created {
  std::int64_t id;
  std::int64_t areas;
};

// The refusals that need no database, in the order in which they are checked.
std::optional<Refusal> check_search(const SearchRequest& req, bool engine_exists);

// The refusal of a plan of `todo` areas, nothing left or too many; none for a plan to run.
std::optional<Refusal> check_plan(const std::string& niche, std::size_t todo);

// Whether a stored `regions` text (a JSON list; NULL or empty for none) names the same set of
// codes as `regions`. Text that is not a JSON list names none that match.
bool same_regions(const std::optional<std::string>& stored,
                  const std::vector<std::string>& regions);

// Creates the job of `req`, or says why not. Nothing of a failed creation stays in the database;
// its folder may. Throws sqlite::DatabaseError and std::system_error.
std::variant<Created, Refusal> create_job(core::App& app, const SearchRequest& req);

// The estimate of `req` with `too_many` added, as the preview answers it. Only reads.
json::Object preview(core::App& app, const SearchRequest& req);

}  // namespace qm::planning
