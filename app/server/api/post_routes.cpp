// The POST routes, in the order in which they are tried.
#include "app/server/api/jobs_create.h"
#include "app/server/api/routes.h"
#include "app/server/api/server_routes.h"

namespace qm::api {

using core::App;

const RouteTable& post_routes() {
  static const RouteTable ROUTES = {
      {"/api/quit", [](App& app, Handler& h, const RouteArgs&) { api_quit(app, h); }},
      {R"(/api/jobs/(\d+)/rating)",
       [](App& app, Handler& h, const RouteArgs& a) { api_rating(app, h, a.id(1)); }},
      {"/api/preview", [](App& app, Handler& h, const RouteArgs&) { api_preview(app, h); }},
      {"/api/jobs", [](App& app, Handler& h, const RouteArgs&) { api_create_job(app, h); }},
      {"/api/settings", [](App& app, Handler& h, const RouteArgs&) { api_settings(app, h); }},
      {"/api/scraper/update",
       [](App& app, Handler& h, const RouteArgs&) { api_scraper_update(app, h); }},
      {"/api/power/settings",
       [](App& app, Handler& h, const RouteArgs&) { api_power_settings(app, h); }},
  };
  return ROUTES;
}

}  // namespace qm::api
