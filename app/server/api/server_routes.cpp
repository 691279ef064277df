#include "app/server/api/server_routes.h"

#include "app/oscompat/oscompat.h"
#include "app/server/core/app.h"
#include "app/server/core/db.h"
#include "app/server/core/helpers.h"
#include "app/server/core/quit.h"
#include "app/server/core/settings.h"
#include "app/server/validation/ratings.h"
#include "common/files.h"
#include "common/text.h"
#include "common/utf8.h"

namespace qm::api {
namespace {

constexpr std::uint64_t LOG_TAIL = 12'000;
constexpr Duration QUIT_DELAY = 500ms;
constexpr std::size_t RATING_TEXT_LENGTH = 2000;

struct Refusal {
  int status;
  std::string_view message;
};

// Nothing is written before every test has passed.
std::optional<Refusal> store_rating(core::App& app, const json::Object& body, std::int64_t job) {
  const json::Value& stars = json::member(body, "stars");
  const json::Value& text = json::member(body, "text");
  const std::string comment(
      utf8::head(text::trim(json::is_set(text) ? json::to_text(text) : ""), RATING_TEXT_LENGTH));

  const std::lock_guard lock(app.db_lock);
  sqlite::Connection connection = core::db(app);
  const std::optional<sqlite::Row> row =
      connection.first("SELECT id, rating FROM jobs WHERE id=?", job);
  if (!row) return Refusal{404, "list not found"};
  if (json::is_set(json::member(body, "dismiss"))) {
    // A rated list stays rated.
    connection.execute("UPDATE jobs SET rating_state='dismissed' WHERE id=? AND rating IS NULL",
                       job);
  } else {
    if (!stars.is_null()) {
      // A whole JSON number, or true for one star.
      const bool whole = stars.is_int64() || stars.is_uint64() || stars.is_bool();
      const std::optional<std::int64_t> count = whole ? core::to_integer(stars) : std::nullopt;
      if (!count || *count < 1 || *count > 5) return Refusal{400, "stars must be 1-5"};
      connection.execute("UPDATE jobs SET rating=?, rating_state='rated', rating_sent=0 WHERE id=?",
                         *count, job);
    } else if ((*row)["rating"].is_null()) {
      return Refusal{400, "pick the stars first"};
    }
    if (!comment.empty()) {
      connection.execute("UPDATE jobs SET rating_text=?, rating_sent=0 WHERE id=?", comment, job);
    }
  }
  connection.commit();
  return std::nullopt;
}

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

void api_scraper_status(core::App& app, Handler& handler) {
  const core::ScraperUpdate update = app.scraper_update.snapshot();
  handler.send_json(json::Object{
      {"running", update.running}, {"output", update.output}, {"ok", json::or_null(update.ok)}});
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
  app.ordinary_threads.start([&clock = app.clock] {
    clock.sleep(QUIT_DELAY);
    core::quit_app();
  });
  handler.send_json(json::Object{{"ok", true}});
}

void api_rating(core::App& app, Handler& handler, std::int64_t job) {
  if (const std::optional<Refusal> refusal = store_rating(app, handler.body(), job)) {
    return handler.send_error(refusal->status, refusal->message);
  }
  validation::start_send_ratings(app);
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
