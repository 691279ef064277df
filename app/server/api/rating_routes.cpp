#include "app/server/api/validation_routes.h"
#include "app/server/validation/ratings.h"

namespace qm::api {

void api_rating_pending(core::App& app, Handler& handler) {
  handler.send_json(validation::rating_offer(app));
}

}  // namespace qm::api
