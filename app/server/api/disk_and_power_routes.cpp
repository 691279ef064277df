/*
 * Answers both requests by turning the result of one call in the running layer straight into JSON.
 */
#include "app/server/api/disk_and_power_routes.h"

#include "app/server/running/disk_and_power.h"

namespace qm::api {

void api_power(core::App& app, Handler& handler) {
  handler.send_json(running::power_status(app).to_json());
}

void api_free_space(core::App& app, Handler& handler) {
  handler.send_json(running::free_space(app).to_json());
}

}  // namespace qm::api
