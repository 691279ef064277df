// The start data of the interface.
#include "app/server/api/lead_routes.h"
#include "app/server/core/app.h"
#include "app/server/core/db.h"
#include "app/server/core/settings.h"
#include "app/server/leads/meta.h"
#include "app/server/planning/history.h"
#include "common/files.h"

namespace qm::api {

// Gathers all the answer needs from the database first, inside one block, then adds settings and
// flags from disk and memory. The connection lives only in that block, so results leave it through
// niches, total_leads and timing.
void api_meta(core::App& app, Handler& handler) {
  json::Object answer{{"countries", leads::countries(app.areas)}};
  json::Array niches;
  std::int64_t total_leads = 0;
  json::Object timing;
  {
    sqlite::Connection connection = core::db(app);
    // One entry per pair of niche_key and country, newest job first: jobs 3 (US), 7 (GB) and 9
    // (US) of one key give US, then GB.
    for (const sqlite::Row& row :
         connection.query("SELECT niche_key, MAX(niche) niche, country, MAX(id) last FROM jobs "
                          "GROUP BY niche_key, country ORDER BY last DESC")) {
      niches.emplace_back(row.to_json());
    }
    total_leads = connection.scalar("SELECT COUNT(*) FROM leads").integer();
    // Leads prove a past scrape even when the marker was lost.
    if (total_leads > 0 && !files::exists(app.engine_ready)) files::replace(app.engine_ready, "");
    planning::History history(connection, app.areas.areas);
    const double plain = history.sec_per_row_c1(false).value;
    const double email = history.sec_per_row_c1(true).value;
    // With 2 seconds plain and 5 with email the factor is 2.5; a plain value of 0 takes the
    // constant, which avoids dividing by zero.
    timing = {{"sec_per_row_c1", plain},
              {"email_factor", plain == 0 ? planning::EMAIL_FACTOR : email / plain}};
  }
  answer["settings"] = core::load_settings(app);
  answer["presets"] = leads::presets();
  answer["scraper_ok"] = files::exists(app.scraper);
  answer["running"] = json::or_null(app.current.snapshot().job);
  answer["niches"] = std::move(niches);
  answer["total_leads"] = total_leads;
  // Must follow the block above, which may have just recreated the marker.
  answer["first_scrape"] = !files::exists(app.engine_ready);
  answer["no_browser"] = files::exists(app.no_browser);
  answer["timing"] = std::move(timing);
  handler.send_json(answer);
}

}  // namespace qm::api
