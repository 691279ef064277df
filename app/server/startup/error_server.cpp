/*
 * Answers in place of the app when start-up fails, so that the user sees the reason in the
 * browser. The page is built once, before the server starts, and the handler refers to that one
 * string for as long as serve runs. Nothing here opens the database, as the data folder is what
 * failed.
 */
#include "app/server/startup/error_server.h"

#include <fmt/core.h>

#include "app/server/api/handler.h"
#include "app/server/core/app.h"
#include "app/server/core/say.h"
#include "common/error.h"
#include "common/http_server.h"
#include "common/text.h"

namespace qm::startup {
namespace {

constexpr std::string_view IDENTITY =
    R"({"product": "quillmoor", "error": "data folder not usable"})";

// A single pass over the input, so the ampersand of an entity just written is not escaped again.
// Going byte by byte keeps UTF-8 whole, because its multi-byte characters contain no ASCII bytes.
std::string escape_html(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#x27;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

std::string startup_error_page(const core::App& app, const std::exception& error) {
  const std::string described = describe(error);
  // The description starts with the type, as in "invalid_argument: bad plan"; only the part before
  // the first separator is kept, since the page adds the message itself.
  const text::Cut kind = text::cut(described, ": ");
  const std::string message = fmt::format(
      "Quillmoor can't use its data folder:<br><code>{}</code><br><br>{}: {}<br><br>Check that "
      "the folder is writable, the disk is connected and not full, and that antivirus or "
      "cloud-sync software isn't blocking it. Then quit Quillmoor from the Task Manager / "
      "Activity Monitor and open it again.",
      escape_html(app.home.string()), escape_html(kind.before), escape_html(error.what()));
  return "<!doctype html><meta charset=utf-8><title>Quillmoor</title><body "
         "style='font:16px system-ui;max-width:640px;margin:12vh auto'><h2>Quillmoor could not "
         "start</h2><p>" +
         message + "</p></body>";
}

void serve_startup_error(const core::App& app, const std::exception& error) {
  const std::string page = startup_error_page(app, error);
  core::say("startup error: " + describe(error));
  http::Server server(app.host, app.port, api::SERVER_VERSION);
  server.serve(
      [&page](http::Exchange& exchange) {
        if (exchange.method() != "GET") return exchange.refuse(501);
        // Only this exact target gets the JSON; a GET of any other path shows the page, whatever
        // address the user had open.
        const bool about = exchange.target() == "/api/about";
        exchange.respond(
            200, {{"Content-Type", about ? "application/json" : "text/html; charset=utf-8"}},
            about ? IDENTITY : std::string_view(page));
      },
      Context());
  // A [[noreturn]] function must not return, so if serve ever does, this throw ends the call
  // instead.
  throw std::logic_error("the start-up error server stopped");
}

}  // namespace qm::startup
