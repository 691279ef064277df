// The coverage map.
#include "app/server/api/lead_routes.h"
#include "app/server/core/app.h"
#include "app/server/core/db.h"
#include "app/server/core/helpers.h"
#include "app/server/leads/stats.h"

namespace qm::api {
void api_coverage(core::App& app, Handler& handler) {
  const std::string country = core::cc_of(core::value_of(handler.query(), "country"));
  const std::string niche_key = core::nkey(json::to_text(core::value_of(handler.query(), "niche")));
  // The answer is declared outside the block so that it outlives the connection, which goes out of
  // scope before anything is sent; a slow client therefore doesn't keep the database open.
  json::Object answer;
  {
    sqlite::Connection connection = core::db(app);
    answer = leads::coverage(connection, app.areas, country, niche_key);
  }
  handler.send_json(answer);
}

}  // namespace qm::api
