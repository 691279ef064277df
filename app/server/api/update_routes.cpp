#include "app/server/api/update_routes.h"

#include "app/server/core/app.h"
#include "app/server/core/quit.h"

namespace qm::api {

void api_update(core::App& app, Handler& handler) {
  const auto force = handler.query().find("force");
  const bool forced =
      force != handler.query().end() && force->second.size() == 1 && force->second.front() == "1";
  json::Object answer = app.updater->check(forced);
  answer["running"] = app.current.snapshot().job.has_value();
  handler.send_json(answer);
}

void api_update_install(core::App& app, Handler& handler) {
  if (app.current.snapshot().job && !json::is_set(json::member(handler.body(), "force"))) {
    return handler.send_error(409,
                              "A scrape is running. Update after it finishes, or update now and it "
                              "continues by itself.");
  }
  // Once the app stops by other means, a second terminate signal would end it by force.
  app.updater->start_install([&app] {
    if (!app.stop_event.is_set()) core::quit_app();
  });
  handler.send_json(json::Object{{"ok", true}});
}

}  // namespace qm::api
