/*
 * Reports the state of the number database together with the validation rate, and starts its
 * update on request, refusing with a 400 while offline.
 */
#include "app/server/api/validation_routes.h"
#include "app/server/core/app.h"
#include "app/server/core/helpers.h"
#include "app/server/running/reachability.h"
#include "app/server/validation/numberdb.h"

namespace qm::api {

void api_numberdb(core::App& app, Handler& handler) {
  json::Object status = phonetype::to_json(validation::numberdb_status(app, 1s));
  status["rate"] = core::VALIDATE_RATE;
  handler.send_json(status);
}

void api_numberdb_sync(core::App& app, Handler& handler) {
  if (!running::online(app)) {
    return handler.send_error(400, "You're offline. The update starts when you're back online.");
  }
  const bool started = app.phonetype.start_sync_thread(true);
  // Follows the start, so that a later status request doesn't get one remembered from before it.
  validation::forget_numberdb_status(app);
  handler.send_json(json::Object{{"started", started}});
}

}  // namespace qm::api
