// The two route tables of the app's server and the dispatch of a request to them.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "app/server/api/handler.h"
#include "common/http_server.h"
#include "common/regex.h"

namespace qm::core {
struct App;
}

namespace qm::api {

// An id of a path beyond 64 bits, which the dispatch answers as an unknown path.
class IdTooLarge : public std::overflow_error {
 public:
  using std::overflow_error::overflow_error;
};

// The groups of a route's pattern.
class RouteArgs {
 public:
  explicit RouteArgs(std::optional<Match> match) : match_(std::move(match)) {}

  std::string_view group(std::size_t number) const { return match_ ? (*match_)[number] : ""; }

  // The group's digits as a number; throws IdTooLarge beyond 64 bits.
  std::int64_t id(std::size_t number) const;
  std::optional<std::int64_t> id_if_fits(std::size_t number) const;
  // The same, with an id that no row has beyond 64 bits, for a route that answers such an id as
  // any other without a row.
  std::int64_t row_or_none(std::size_t number) const { return id_if_fits(number).value_or(-1); }

 private:
  std::optional<Match> match_;
};

using RouteAction = std::function<void(core::App&, Handler&, const RouteArgs&)>;

// Routes tried in order; the first whose path or pattern matches the whole path answers. A path
// with a "(" is a pattern, in which \d stands for an ASCII digit only.
class RouteTable {
 public:
  struct Route {
    std::string_view path;
    RouteAction action;
  };

  RouteTable(std::initializer_list<Route> routes);

  // False when no route matches.
  bool dispatch(core::App& app, Handler& handler) const;

 private:
  struct Entry {
    std::string_view path;
    std::optional<Regex> pattern;
    RouteAction action;
  };

  std::vector<Entry> entries_;
};

const RouteTable& get_routes();
const RouteTable& post_routes();

// Answers one request of the main server: GET and POST after their checks, anything else 501.
void handle(core::App& app, http::Exchange& exchange);

}  // namespace qm::api
