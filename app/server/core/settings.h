// The user's settings, settings.json in the app home: a JSON object read afresh on every use.
#pragma once

#include <functional>

#include "common/json.h"

namespace qm::core {

struct App;

// The recommended settings of a job.
struct Recommended {
  int concurrency;
  int depth;
};
inline constexpr Recommended RECOMMENDED{.concurrency = 4, .depth = 6};

// {"name": "", "concurrency": 4, "depth": 6}.
json::Object default_settings();

// The defaults overlaid with the members of the file, which are taken as they are; members of
// the file's own follow in its order. The defaults alone when the file is missing or is no JSON
// object. Reads only.
json::Object load_settings(const App& app);

// Loads the settings, lets `change` alter them and writes them back whole, in one step for all
// the app's writers, and atomically, so that no writer's member is lost and no reader meets half
// a file. Returns what was written; throws std::system_error when it cannot be written.
json::Object update_settings(App& app, const std::function<void(json::Object&)>& change);

// POST /api/settings: takes `name`, `concurrency` and `depth` of the body, keeps every other
// member, and returns the saved settings.
json::Object save_user_settings(App& app, const json::Object& body);

}  // namespace qm::core
