/*
 * Offers a pending rating and stores the user's rating of a job's list; sending starts only after
 * rate_list has accepted it, since a refusal returns its own status first.
 */
#include "app/server/api/validation_routes.h"
#include "app/server/validation/ratings.h"
#include "app/server/validation/refusal.h"

namespace qm::api {

void api_rating_pending(core::App& app, Handler& handler) {
  handler.send_json(validation::rating_offer(app));
}

void api_rating(core::App& app, Handler& handler, std::int64_t job) {
  try {
    validation::rate_list(app, handler.body(), job);
  } catch (const validation::Refusal& refusal) {
    return handler.send_error(refusal.status, refusal.what());
  }
  validation::start_send_ratings(app);
  handler.send_json(json::Object{{"ok", true}});
}

}  // namespace qm::api
