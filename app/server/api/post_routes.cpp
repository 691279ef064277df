// The POST routes, in the order in which they are tried.
#include "app/server/api/disk_and_power_routes.h"
#include "app/server/api/job_actions.h"
#include "app/server/api/jobs_create.h"
#include "app/server/api/lead_routes.h"
#include "app/server/api/routes.h"
#include "app/server/api/server_routes.h"
#include "app/server/api/update_routes.h"
#include "app/server/api/validation_routes.h"

namespace qm::api {

using core::App;

// The table is built on the first call and shared by later ones; C++ makes that initialisation
// safe between threads. Each lambda adapts a handler to the RouteAction signature and picks the
// path groups it needs, counted from 1: /api/jobs/12/cancel gives "12" and "cancel". The table
// keeps views of the paths, which is sound because they are string literals.
const RouteTable& post_routes() {
  static const RouteTable ROUTES = {
      {"/api/quit", [](App& app, Handler& h, const RouteArgs&) { api_quit(app, h); }},
      {"/api/update/install",
       [](App& app, Handler& h, const RouteArgs&) { api_update_install(app, h); }},
      {"/api/free-space", [](App& app, Handler& h, const RouteArgs&) { api_free_space(app, h); }},
      {"/api/preview", [](App& app, Handler& h, const RouteArgs&) { api_preview(app, h); }},
      {"/api/jobs", [](App& app, Handler& h, const RouteArgs&) { api_create_job(app, h); }},
      {R"(/api/jobs/(\d+)/rating)",
       [](App& app, Handler& h, const RouteArgs& a) { api_rating(app, h, a.id(1)); }},
      {R"(/api/jobs/(\d+)/(cancel|resume|delete))",
       [](App& app, Handler& h, const RouteArgs& a) {
         // An id beyond 64 bits arrives here as -1, so api_job_action itself answers for it.
         // Routes that use a.id(1) throw IdTooLarge instead and get the general 404 before their
         // handler runs.
         api_job_action(app, h, a.row_or_none(1), a.group(2));
       }},
      {"/api/folders", [](App& app, Handler& h, const RouteArgs&) { api_folder_create(app, h); }},
      {R"(/api/folders/(\d+)/(rename|delete))",
       [](App& app, Handler& h, const RouteArgs& a) {
         // As with job actions, an oversized id becomes -1. The pattern lets only "rename" and
         // "delete" through as the action.
         api_folder_action(app, h, a.row_or_none(1), a.group(2));
       }},
      {R"(/api/jobs/(\d+)/move)",
       [](App& app, Handler& h, const RouteArgs& a) { api_job_move(app, h, a.group(1)); }},
      {"/api/settings", [](App& app, Handler& h, const RouteArgs&) { api_settings(app, h); }},
      {"/api/scraper/update",
       [](App& app, Handler& h, const RouteArgs&) { api_scraper_update(app, h); }},
      {"/api/check", [](App& app, Handler& h, const RouteArgs&) { api_check(app, h); }},
      {"/api/validations",
       [](App& app, Handler& h, const RouteArgs&) { api_validation_create(app, h); }},
      {R"(/api/validations/(\d+)/delete)",
       [](App& app, Handler& h, const RouteArgs& a) { api_validation_delete(app, h, a.id(1)); }},
      {R"(/api/jobs/(\d+)/labels)",
       [](App& app, Handler& h, const RouteArgs& a) { api_job_labels_set(app, h, a.id(1)); }},
      {"/api/niche-labels",
       [](App& app, Handler& h, const RouteArgs&) { api_niche_labels_set(app, h); }},
      {R"(/api/jobs/(\d+)/(clean|restore))",
       [](App& app, Handler& h, const RouteArgs& a) {
         // The flag is true for "clean" and false for "restore". A third word added to the pattern
         // would silently count as "restore", so it would need its own handling here.
         api_job_unrelated(app, h, a.id(1), a.group(2) == "clean");
       }},
      {R"(/api/jobs/(\d+)/validate)",
       [](App& app, Handler& h, const RouteArgs& a) { api_validate_lists(app, h, {a.id(1)}); }},
      {"/api/validate-all",
       [](App& app, Handler& h, const RouteArgs&) { api_validate_all(app, h); }},
      {"/api/numberdb/sync",
       [](App& app, Handler& h, const RouteArgs&) { api_numberdb_sync(app, h); }},
      {"/api/power/settings",
       [](App& app, Handler& h, const RouteArgs&) { api_power_settings(app, h); }},
  };
  return ROUTES;
}

}  // namespace qm::api
