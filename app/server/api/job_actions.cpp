/*
 * Passes the action to the running layer and translates its result: status 200 becomes an ok, with
 * the warning if there is one, and other statuses become an error.
 */
#include "app/server/api/job_actions.h"

#include "app/server/running/job_actions.h"

namespace qm::api {

void api_job_action(core::App& app, Handler& handler, std::int64_t job, std::string_view action) {
  const running::ActionAnswer answer = running::job_action(app, job, action);
  if (answer.status != 200) return handler.send_error(answer.status, answer.error);
  json::Object body{{"ok", true}};
  if (answer.warning) body["warning"] = *answer.warning;
  handler.send_json(body);
}

}  // namespace qm::api
