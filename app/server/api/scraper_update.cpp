#include <thread>

#include "app/server/api/server_routes.h"
#include "app/server/core/app.h"
#include "common/files.h"
#include "common/process.h"
#include "common/text.h"
#include "common/utf8.h"

namespace qm::api {
namespace {

constexpr Duration REBUILD_LIMIT = 900s;
constexpr std::size_t OUTPUT_KEPT = 3000;

std::string as_lines(std::string_view bytes) {
  return text::replace_all(text::replace_all(utf8::replace_invalid(bytes), "\r\n", "\n"), "\r",
                           "\n");
}

std::string last_characters(const std::string& text, std::size_t count) {
  const std::size_t length = utf8::length(text);
  if (length <= count) return text;
  const std::size_t cut = utf8::head(text, length - count).size();
  return text.substr(cut);
}

void rebuild(core::App& app, const std::filesystem::path& script) {
  core::ScraperUpdate result{.running = false, .ok = false};
  try {
    const process::Outcome outcome =
        process::run({.argv = {"bash", script.string()}, .directory = app.root}, REBUILD_LIMIT);
    if (outcome.timed_out) {
      result.output = "bash " + script.string() + " timed out after 900 seconds";
    } else {
      result.output =
          last_characters(as_lines(outcome.output) + as_lines(outcome.errors), OUTPUT_KEPT);
      result.ok = outcome.status.ok();
    }
  } catch (const std::exception& error) {
    result.output = error.what();
  }
  app.scraper_update.update([&](core::ScraperUpdate& update) { update = result; });
}

}  // namespace

void api_scraper_update(core::App& app, Handler& handler) {
  const std::filesystem::path script = app.root / "build_scraper.sh";
  if (!files::exists(script)) {
    return handler.send_error(400,
                              "The scraper is updated together with the app. Download the latest "
                              "version from your Stallway orders.");
  }
  bool already_running = false;
  bool scrape_running = false;
  // The test and the marking are one step, so that two requests cannot both start a rebuild.
  app.scraper_update.update([&](core::ScraperUpdate& update) {
    already_running = update.running;
    scrape_running = app.current.snapshot().job.has_value();
    if (!already_running && !scrape_running) update = {.running = true};
  });
  if (already_running) return handler.send_error(400, "Update is already running.");
  if (scrape_running) return handler.send_error(400, "Wait until the running scrape finishes.");
  std::thread(rebuild, std::ref(app), script).detach();
  handler.send_json(json::Object{{"started", true}});
}

void api_scraper_status(core::App& app, Handler& handler) {
  const core::ScraperUpdate update = app.scraper_update.snapshot();
  handler.send_json(json::Object{
      {"running", update.running}, {"output", update.output}, {"ok", json::or_null(update.ok)}});
}

}  // namespace qm::api
