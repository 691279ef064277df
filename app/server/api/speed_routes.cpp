// The speed estimate of the settings screen: what a concurrency and depth mean in time.
#include <algorithm>

#include "app/server/api/lead_routes.h"
#include "app/server/core/app.h"
#include "app/server/core/db.h"
#include "app/server/core/helpers.h"
#include "app/server/core/settings.h"
#include "app/server/planning/history.h"
#include "app/server/planning/yield_model.h"
#include "common/number.h"

namespace qm::api {
namespace {

constexpr double MIN_EMAIL_SHARE = 0.03;

// The inputs of the time model, each fitted to past jobs or at its default.
struct SpeedModel {
  planning::TimeParams time;
  double leads_per_row;
  double biz_per_area;
  double email_share;
};

// Seconds per stored lead at a concurrency and depth.
double per_lead(const SpeedModel& model, int concurrency, int depth, bool email = false) {
  const double leads = std::min(1.0, model.leads_per_row * planning::depth_eff(depth));
  const double work = model.time.area_sec / model.biz_per_area +
                      model.time.row_sec * (email ? planning::EMAIL_FACTOR : 1.0);
  return work / leads * (concurrency + model.time.saturation) / concurrency;
}

}  // namespace

void api_speed(core::App& app, Handler& handler) {
  const int concurrency =
      static_cast<int>(core::clamp(core::value_of(handler.query(), "concurrency"), 1, 8,
                                   std::int64_t{core::RECOMMENDED.concurrency}));
  const int depth = static_cast<int>(core::clamp(core::value_of(handler.query(), "depth"), 1, 20,
                                                 std::int64_t{core::RECOMMENDED.depth}));
  SpeedModel model{};
  std::int64_t history_leads = 0;
  {
    sqlite::Connection connection = core::db(app);
    planning::History history(connection, app.areas.areas);
    model.time = history.time_params();
    model.leads_per_row = history.leads_per_row();
    model.biz_per_area = history.biz_per_area();
    model.email_share = history.email_share();
    history_leads = connection
                        .scalar(
                            "SELECT COUNT(*) FROM leads l JOIN jobs j ON j.id=l.job_id "
                            "WHERE j.mode='areas'")
                        .integer();
  }
  // A history of areas without rows, or of rows without a stored lead, would divide by zero.
  if (model.biz_per_area <= 0) model.biz_per_area = planning::BIZ_PER_AREA;
  if (model.leads_per_row <= 0) model.leads_per_row = planning::LEADS_PER_ROW;

  const double current = per_lead(model, concurrency, depth);
  const double recommended =
      per_lead(model, core::RECOMMENDED.concurrency, core::RECOMMENDED.depth);
  json::Object amounts;
  for (const int amount : {500, 1000, 5000, 10000}) {
    amounts[std::to_string(amount)] = number::truncate(amount * current);
  }
  handler.send_json(json::Object{
      {"concurrency", concurrency},
      {"depth", depth},
      {"rows_per_area", number::round(planning::rows_per_area_formula(depth), 1)},
      {"leads_per_hour", number::truncate(3600 / current)},
      {"amounts", std::move(amounts)},
      {"email_1000", number::truncate(1000 / std::max(MIN_EMAIL_SHARE, model.email_share) *
                                      per_lead(model, concurrency, depth, true))},
      {"vs_recommended", number::round(recommended / current, 2)},
      {"recommended", json::Object{{"concurrency", core::RECOMMENDED.concurrency},
                                   {"depth", core::RECOMMENDED.depth}}},
      {"basis", history_leads >= 200 ? "history" : "default"},
      {"history_leads", history_leads}});
}

}  // namespace qm::api
