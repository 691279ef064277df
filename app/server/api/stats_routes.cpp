// The dashboard's totals.
#include "app/server/api/lead_routes.h"
#include "app/server/core/app.h"
#include "app/server/core/db.h"
#include "app/server/core/helpers.h"
#include "app/server/leads/stats.h"

namespace qm::api {

void api_stats(core::App& app, Handler& handler) {
  const auto days = handler.query().find("days");
  const std::int64_t window = core::clamp(
      json::Value(days == handler.query().end() ? "30" : days->second.front()), 1, 365, 30);
  json::Object answer;
  {
    sqlite::Connection connection = core::db(app);
    answer = leads::lead_stats(connection, window);
  }
  handler.send_json(answer);
}

}  // namespace qm::api
