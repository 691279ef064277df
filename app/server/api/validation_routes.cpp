#include "app/server/api/validation_routes.h"

#include "app/server/validation/checks.h"
#include "app/server/validation/lists.h"

namespace qm::api {
namespace {

// The first value of a query parameter; empty when it is absent.
std::string first_of(const Query& query, std::string_view name) {
  const auto found = query.find(name);
  return found == query.end() || found->second.empty() ? "" : found->second.front();
}

json::Value value_of(const Query& query, std::string_view name) {
  const auto found = query.find(name);
  return found == query.end() || found->second.empty() ? json::Value()
                                                       : json::Value(found->second.front());
}

}  // namespace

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
  const Query& query = handler.query();
  const std::optional<json::Object> view =
      validation::validation_detail(app, id,
                                    {.per = value_of(query, "per"),
                                     .page = value_of(query, "page"),
                                     .line = first_of(query, "line")});
  if (!view) return handler.send_error(404, "not found");
  handler.send_json(*view);
}

void api_validation_export(core::App& app, Handler& handler, std::int64_t id) {
  const Query& query = handler.query();
  std::string what = first_of(query, "what");
  std::string format = first_of(query, "format");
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
