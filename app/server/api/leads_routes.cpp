// The lead table.
#include "app/server/api/lead_routes.h"
#include "app/server/core/app.h"
#include "app/server/core/db.h"
#include "app/server/leads/listing.h"

namespace qm::api {

// Answers a lead table request; the inner scope closes the database connection before the page is
// sent to the client.
void api_leads(core::App& app, Handler& handler) {
  json::Object page;
  {
    sqlite::Connection connection = core::db(app);
    page = leads::list_leads(connection, handler.query());
  }
  handler.send_json(page);
}

}  // namespace qm::api
