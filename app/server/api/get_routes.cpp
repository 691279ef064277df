// The GET routes, in the order in which they are tried.
#include "app/server/api/disk_and_power_routes.h"
#include "app/server/api/job_views.h"
#include "app/server/api/lead_routes.h"
#include "app/server/api/routes.h"
#include "app/server/api/server_routes.h"
#include "app/server/api/update_routes.h"
#include "app/server/api/validation_routes.h"

namespace qm::api {
namespace {

using core::App;

// The index is a template argument, so the lambda needs no capture: static_route<2>() answers the
// URL of STATIC[2] with STATIC[2] itself. URL and content come from the same entry and can't drift
// apart.
template <std::size_t N>
RouteTable::Route static_route() {
  return {STATIC[N].url,
          [](App& app, Handler& h, const RouteArgs&) { api_static(app, h, STATIC[N]); }};
}

}  // namespace

// The table is built on the first call and shared by later ones; C++ guarantees that this first
// construction happens once even when several threads arrive together. A pattern with a group
// passes its digits on through RouteArgs, where group 1 is the id: /api/jobs/12/labels reaches
// api_job_labels with job 12.
const RouteTable& get_routes() {
  // Short paths such as "/" and "/api/jobs" stand before longer ones that begin the same way, so
  // the table relies on a pattern having to match the whole path. The static entries are listed by
  // index, 0 to 6; a file added to STATIC is served only after it gets a line here as well. The
  // log route reads its id with id_if_fits, unlike the other routes with an id.
  static const RouteTable ROUTES = {
      {"/api/about", [](App& app, Handler& h, const RouteArgs&) { api_about(app, h); }},
      {"/api/rating/pending",
       [](App& app, Handler& h, const RouteArgs&) { api_rating_pending(app, h); }},
      {"/api/update", [](App& app, Handler& h, const RouteArgs&) { api_update(app, h); }},
      {"/", [](App& app, Handler& h, const RouteArgs&) { api_index(app, h); }},
      {"/index.html", [](App& app, Handler& h, const RouteArgs&) { api_index(app, h); }},
      static_route<0>(),
      static_route<1>(),
      static_route<2>(),
      static_route<3>(),
      static_route<4>(),
      static_route<5>(),
      static_route<6>(),
      {"/api/meta", [](App& app, Handler& h, const RouteArgs&) { api_meta(app, h); }},
      {"/api/stats", [](App& app, Handler& h, const RouteArgs&) { api_stats(app, h); }},
      {"/api/coverage", [](App& app, Handler& h, const RouteArgs&) { api_coverage(app, h); }},
      {"/api/speed", [](App& app, Handler& h, const RouteArgs&) { api_speed(app, h); }},
      {"/api/folders", [](App& app, Handler& h, const RouteArgs&) { api_folders(app, h); }},
      {"/api/power", [](App& app, Handler& h, const RouteArgs&) { api_power(app, h); }},
      {"/api/jobs", [](App& app, Handler& h, const RouteArgs&) { api_jobs(app, h); }},
      {R"(/api/jobs/(\d+))",
       [](App& app, Handler& h, const RouteArgs& a) { api_job(app, h, a.id(1)); }},
      {R"(/api/jobs/(\d+)/labels)",
       [](App& app, Handler& h, const RouteArgs& a) { api_job_labels(app, h, a.id(1)); }},
      {"/api/niche-labels",
       [](App& app, Handler& h, const RouteArgs&) { api_niche_labels(app, h); }},
      {R"(/api/jobs/(\d+)/log)",
       [](App& app, Handler& h, const RouteArgs& a) { api_job_log(app, h, a.id_if_fits(1)); }},
      {"/api/leads", [](App& app, Handler& h, const RouteArgs&) { api_leads(app, h); }},
      {"/api/export", [](App& app, Handler& h, const RouteArgs&) { api_export(app, h); }},
      {"/api/scraper/status",
       [](App& app, Handler& h, const RouteArgs&) { api_scraper_status(app, h); }},
      {"/api/numberdb", [](App& app, Handler& h, const RouteArgs&) { api_numberdb(app, h); }},
      {"/api/validations", [](App& app, Handler& h, const RouteArgs&) { api_validations(app, h); }},
      {R"(/api/validations/(\d+))",
       [](App& app, Handler& h, const RouteArgs& a) { api_validation_detail(app, h, a.id(1)); }},
      {R"(/api/validations/(\d+)/export)",
       [](App& app, Handler& h, const RouteArgs& a) { api_validation_export(app, h, a.id(1)); }},
      {"/api/checks", [](App& app, Handler& h, const RouteArgs&) { api_checks(app, h); }},
  };
  return ROUTES;
}

}  // namespace qm::api
