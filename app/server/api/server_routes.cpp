#include "app/server/api/server_routes.h"

#include "app/oscompat/oscompat.h"
#include "app/server/core/app.h"
#include "app/server/core/db.h"
#include "app/server/core/helpers.h"
#include "app/server/core/quit.h"
#include "app/server/core/settings.h"
#include "common/files.h"
#include "common/utf8.h"

namespace qm::api {
namespace {

constexpr std::uint64_t LOG_TAIL = 12'000;
constexpr Duration QUIT_DELAY = 500ms;

}  // namespace

void api_about(core::App&, Handler& handler) {
  handler.send_json(json::Object{{"product", "quillmoor"}, {"app_version", core::APP_VERSION}});
}

void api_index(core::App& app, Handler& handler) {
  handler.send_bytes(page_html(app, "index.html"), "text/html; charset=utf-8",
                     {{"Cache-Control", "no-store"}});
}

void api_static(core::App& app, Handler& handler, const StaticFile& file) {
  const std::filesystem::path path = static_path(app, file);
  if (!files::exists(path)) return handler.send_error(404, MOVED_ERROR);
  const bool script = file.content_type.starts_with("text/javascript");
  handler.send_bytes(files::read(path), file.content_type,
                     {{"Cache-Control", script ? "no-store" : "max-age=3600"}});
}

void api_job_log(core::App& app, Handler& handler, std::optional<std::int64_t> job) {
  std::string log;
  if (job) {
    const std::filesystem::path path = core::job_dir(app, *job) / "scraper.log";
    if (const std::optional<std::uint64_t> size = files::size(path)) {
      log = utf8::drop_invalid(files::read(path, *size - std::min(*size, LOG_TAIL), LOG_TAIL));
    }
  }
  handler.send_json(json::Object{{"log", log}});
}

void api_checks(core::App& app, Handler& handler) {
  sqlite::Connection connection = core::db(app);
  json::Array checks;
  for (const sqlite::Row& row :
       connection.query("SELECT * FROM checks ORDER BY id DESC LIMIT 12")) {
    checks.push_back(row.to_json());
  }
  handler.send_json(checks);
}

void api_quit(core::App& app, Handler& handler) {
  if (app.current.snapshot().job && !json::is_set(json::member(handler.body(), "force"))) {
    return handler.send_error(409, "A scrape is running. Quit anyway? It will continue next time.");
  }
  app.ordinary_threads.start([&app] {
    // A stop already under way needs no second signal, which might come once the process has
    // stopped handling it and so end it by force.
    if (!app.clock.wait(app.stop_event, QUIT_DELAY)) core::quit_app();
  });
  handler.send_json(json::Object{{"ok", true}});
}

void api_settings(core::App& app, Handler& handler) {
  handler.send_json(core::save_user_settings(app, handler.body()));
}

void api_power_settings(core::App&, Handler& handler) {
  for (const std::string_view address : oscompat::power_settings_addresses()) {
    if (oscompat::open_url(std::string(address)))
      return handler.send_json(json::Object{{"ok", true}});
  }
  handler.send_error(500, "Could not open the settings.");
}

}  // namespace qm::api
