/*
 * Takes a request from the server to its route: handle picks the method, do_get or do_post checks
 * the request, and answer_errors runs the table's dispatch. A POST body is read, parsed and set on
 * the handler before dispatch, so actions can rely on it being a JSON object.
 */
#include "app/server/api/routes.h"

#include <stdexcept>
#include <system_error>

#include "app/server/core/app.h"
#include "common/error.h"
#include "common/number.h"
#include "common/text.h"

namespace qm::api {
namespace {

// Errors of a route become JSON answers; an overflowing id names nothing.
void answer_errors(core::App& app, Handler& handler, const RouteTable& routes) {
  // IdTooLarge is caught first because it is also a std::exception and would otherwise become a
  // 500. Once an answer has gone out, a second can't follow, so the error is rethrown.
  try {
    if (!routes.dispatch(app, handler)) handler.send_error(404, "not found");
  } catch (const IdTooLarge&) {
    if (handler.answered()) throw;
    handler.send_error(404, "not found");
  } catch (const std::exception& error) {
    if (handler.answered()) throw;
    handler.send_error(500, describe(error));
  }
}

void do_get(core::App& app, Handler& handler) {
  if (!handler.host_ok()) return handler.send_error(403, "bad host");
  answer_errors(app, handler, get_routes());
}

void do_post(core::App& app, Handler& handler) {
  if (!handler.host_ok()) return handler.send_error(403, "bad host");
  if (http::find_header(handler.headers(), "X-Requested-With") != REQUEST_MARKER) {
    return handler.send_error(403, "forbidden");
  }
  const std::string_view declared =
      text::trim(http::find_header(handler.headers(), "Content-Length").value_or("0"));
  // A missing header counts as 0. Saturating keeps a number beyond 64 bits huge, so it gets the
  // 413 below rather than "bad json".
  const std::optional<std::int64_t> length = number::parse_saturated(declared);
  // A negative length would leave the body unframed.
  if (!length || *length < 0) return handler.send_error(400, "bad json");
  if (*length > static_cast<std::int64_t>(MAX_BODY)) {
    return handler.send_error(413, "File too big (max 64 MB).");
  }
  std::string body;
  try {
    // The limit applies again while reading, as the declared length alone doesn't bound what
    // arrives.
    body = handler.exchange().read_body(MAX_BODY);
  } catch (const http::MalformedBody&) {
    return handler.send_error(400, "bad json");
  } catch (const http::BodyTooLarge&) {
    return handler.send_error(413, "File too big (max 64 MB).");
  } catch (const std::system_error&) {
    return;  // the client went away, or fell silent, before its body was in
  }
  // An empty body counts as {}, so actions without parameters can be posted bare.
  std::optional<json::Object> parsed = json::parse_object(body.empty() ? "{}" : body);
  if (!parsed) return handler.send_error(400, "bad json");
  handler.set_body(std::move(*parsed));
  answer_errors(app, handler, post_routes());
}

}  // namespace

std::int64_t RouteArgs::id(std::size_t number) const {
  const std::optional<std::int64_t> value = id_if_fits(number);
  if (!value) throw IdTooLarge("the id is too large");
  return *value;
}

std::optional<std::int64_t> RouteArgs::id_if_fits(std::size_t number) const {
  return number::parse_integer(group(number));
}

RouteTable::RouteTable(std::initializer_list<Route> routes) {
  // A path with "(" is compiled once here, with \d narrowed to [0-9]; others keep no pattern and
  // are compared as plain text.
  for (const Route& route : routes) {
    entries_.push_back({route.path,
                        text::contains(route.path, "(")
                            ? std::optional<Regex>(text::replace_all(route.path, R"(\d)", "[0-9]"))
                            : std::nullopt,
                        route.action});
  }
}

bool RouteTable::dispatch(core::App& app, Handler& handler) const {
  for (const Entry& entry : entries_) {
    if (entry.pattern) {
      if (std::optional<Match> match = entry.pattern->full_match(handler.path())) {
        // The match moves into RouteArgs, which keeps the groups available while the action runs.
        entry.action(app, handler, RouteArgs(std::move(match)));
        return true;
      }
    } else if (entry.path == handler.path()) {
      entry.action(app, handler, RouteArgs(std::nullopt));
      return true;
    }
  }
  return false;
}

void handle(core::App& app, http::Exchange& exchange) {
  Handler handler(app, exchange);
  if (exchange.method() == "GET") return do_get(app, handler);
  if (exchange.method() == "POST") return do_post(app, handler);
  exchange.refuse(501);
}

}  // namespace qm::api
