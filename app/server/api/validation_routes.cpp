#include "app/server/api/validation_routes.h"

#include "app/server/validation/checks.h"
#include "app/server/validation/list_creation.h"
#include "app/server/validation/list_deletion.h"
#include "app/server/validation/list_export.h"
#include "app/server/validation/list_views.h"
#include "app/server/validation/scraped_lists.h"

namespace qm::api {
void api_validation_create(core::App& app, Handler& handler) {
  try {
    handler.send_json(validation::create_list(app, handler.body()));
  } catch (const validation::Refusal& refusal) {
    handler.send_error(refusal.status, refusal.what());
  }
}

void api_validations(core::App& app, Handler& handler) {
  handler.send_json(validation::list_validations(app));
}

void api_validation_detail(core::App& app, Handler& handler, std::int64_t id) {
  const core::Query& query = handler.query();
  const std::optional<json::Object> view =
      validation::validation_detail(app, id,
                                    {.per = core::value_of(query, "per"),
                                     .page = core::value_of(query, "page"),
                                     .line = std::string(core::first_value(query, "line"))});
  if (!view) return handler.send_error(404, "not found");
  handler.send_json(*view);
}

void api_validation_export(core::App& app, Handler& handler, std::int64_t id) {
  const core::Query& query = handler.query();
  const std::string what(core::first_value(query, "what"));
  const std::string format(core::first_value(query, "format"));
  const std::optional<validation::Download> download = validation::export_list(
      app, id, what.empty() ? "all" : what, format.empty() ? "csv" : format);
  if (!download) return handler.send_error(404, "not found");
  handler.send_bytes(
      download->body, download->content_type,
      {{"Content-Disposition", "attachment; filename=\"" + download->file_name + "\""}});
}

void api_validation_delete(core::App& app, Handler& handler, std::int64_t id) {
  validation::delete_list(app, id);
  handler.send_json(json::Object{{"ok", true}});
}

void api_validate_lists(core::App& app, Handler& handler, const std::vector<std::int64_t>& jobs) {
  handler.send_json(json::Object{{"ok", true}, {"lists", validation::validate_lists(app, jobs)}});
}

void api_validate_all(core::App& app, Handler& handler) {
  api_validate_lists(app, handler, validation::unvalidated_jobs(app));
}

void api_check(core::App& app, Handler& handler) {
  try {
    handler.send_json(validation::check_number(app, handler.body()));
  } catch (const validation::Refusal& refusal) {
    handler.send_error(refusal.status, refusal.what());
  }
}

}  // namespace qm::api
