/*
 * Both routes read the body through the same parse_search, so a preview and the job created from
 * the same body start from the same search. Creation yields either a refusal, sent with its own
 * status, or the new job.
 */
#include "app/server/api/jobs_create.h"

#include <variant>

#include "app/server/planning/job_creation.h"
#include "app/server/planning/search.h"

namespace qm::api {

void api_preview(core::App& app, Handler& handler) {
  handler.send_json(planning::preview(app, planning::parse_search(app, handler.body())));
}

void api_create_job(core::App& app, Handler& handler) {
  const auto outcome = planning::create_job(app, planning::parse_search(app, handler.body()));
  if (const auto* refusal = std::get_if<planning::Refusal>(&outcome)) {
    return handler.send_error(refusal->status, refusal->message);
  }
  const auto& created = std::get<planning::Created>(outcome);
  handler.send_json(json::Object{{"id", created.id}, {"areas", created.areas}});
}

}  // namespace qm::api
