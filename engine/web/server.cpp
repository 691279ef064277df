#include "engine/web/server.h"

#include <charconv>
#include <cstdio>
#include <map>

#include <fmt/core.h>
#include <kainjow/mustache.hpp>

#include "common/clock.h"
#include "common/env.h"
#include "common/error.h"
#include "common/files.h"
#include "common/text.h"
#include "common/url.h"
#include "common/uuid.h"
#include "engine/runner/config.h"
#include "engine/runner/stdlog.h"

namespace qm::web {
namespace {

using kainjow::mustache::data;
using kainjow::mustache::mustache;

constexpr std::size_t MAX_BODY = 8 << 20;
constexpr Duration SHUTDOWN_LIMIT = 10s;
constexpr std::int64_t MAX_SECONDS =
    std::chrono::duration_cast<std::chrono::seconds>(Duration::max()).count();

// The server answers in HTTP/1.0 and closes each connection after its answer, so no connection
// waits idle between requests.
constexpr http::Limits LIMITS{
    .head = 10s, .request = 60s, .write = 60s, .wait = 60s, .head_size = 1 << 20};

std::string contentType(std::string_view path) {
  if (path.ends_with(".css")) return "text/css; charset=utf-8";
  if (path.ends_with(".html")) return "text/html; charset=utf-8";
  if (path.ends_with(".yaml")) return "application/yaml";
  if (path.ends_with(".js")) return "text/javascript";
  return "application/octet-stream";
}

// A JSON text safe inside a <script> element.
std::string scriptJSON(const json::Value& value) {
  std::string out;
  for (char c : json::write(value, json::COMPACT)) {
    if (c == '<')
      out += "\\u003c";
    else if (c == '>')
      out += "\\u003e";
    else if (c == '&')
      out += "\\u0026";
    else
      out += c;
  }
  return out;
}

std::optional<int> integer(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::vector<std::string> lines(std::string_view text) {
  std::vector<std::string> kept;
  for (std::string_view line : text::split(text, "\n")) {
    const std::string_view trimmed = text::trim(line);
    if (!trimmed.empty()) kept.emplace_back(trimmed);
  }
  return kept;
}

std::pair<std::string, int> splitAddr(const std::string& addr) {
  const std::size_t colon = addr.rfind(':');
  if (colon == std::string::npos)
    throw std::invalid_argument("invalid address " + addr + ": no port");
  const std::optional<int> port = integer(std::string_view(addr).substr(colon + 1));
  if (!port || *port < 0 || *port > 65535) throw std::invalid_argument("invalid address " + addr);
  return {addr.substr(0, colon), *port};
}

// A setting's scheme, host and port: what a Content-Security-Policy source names. A source with a
// path would match that one path only.
std::string originOf(const std::string& address) {
  const std::optional<url::Parts> parts = url::split(address);
  if (!parts || parts->scheme.empty()) return address;
  return parts->scheme + "://" + parts->authority;
}

std::string jobDate(WallTime time) { return format_utc(time, "%Y-%m-%d %H:%M:%S +0000 UTC"); }

data jobData(const Job& job) {
  data row;
  row.set("id", job.ID);
  row.set("name", job.Name);
  row.set("date", jobDate(job.Date));
  row.set("status", job.Status);
  row.set("ok", job.Status == StatusOK ? data::type::bool_true : data::type::bool_false);
  return row;
}

// The policy names exactly the hosts that the pages load from.
std::string contentSecurityPolicy(const PageHosts& h) {
  return fmt::format(
      "default-src 'self'; script-src 'self' {} {} 'unsafe-inline' 'unsafe-eval'; worker-src "
      "'self' blob:; "
      "style-src 'self' 'unsafe-inline' {} {}; img-src 'self' data: {} {} https://*.{}; font-src "
      "'self' {}; "
      "connect-src 'self'",
      originOf(h.Viewer), originOf(h.Scripts), originOf(h.FontsCSS), originOf(h.Scripts),
      originOf(h.Viewer), originOf(h.Scripts), h.Tiles, originOf(h.Fonts));
}

// On every answer, whatever its route, also those of the HTTP layer itself (a malformed request,
// a head too large, a handler that failed).
http::Headers securityHeaders(const PageHosts& hosts) {
  return {{"X-Content-Type-Options", "nosniff"},
          {"X-Frame-Options", "DENY"},
          {"X-XSS-Protection", "1; mode=block"},
          {"Content-Security-Policy", contentSecurityPolicy(hosts)}};
}

// What a handler reads of a request's target.
struct Target {
  std::string path;
  url::Parameters query;

  explicit Target(const std::string& target) {
    const std::size_t mark = target.find('?');
    path = url::unescape(target.substr(0, mark));
    query = url::parse_query(mark == std::string::npos ? "" : target.substr(mark + 1));
  }

  // The job id of the path's segment, else of the query's "id", when it is a UUID.
  std::optional<std::string> id(std::string_view segment = {}) const {
    std::string text(segment);
    if (text.empty()) text = url::first_value(query, "id").value_or("");
    return uuid::parse(text);
  }

  // A "page" that is no integer above 0 is the first.
  int page() const {
    const std::optional<int> value = integer(url::first_value(query, "page").value_or(""));
    return value && *value >= 1 ? *value : 1;
  }
};

}  // namespace

PageHosts PageHostsFromEnvironment() {
  PageHosts hosts;
  const auto take = [](const char* name, std::string& value) {
    if (std::string chosen = env::get_or(name); !chosen.empty()) value = chosen;
  };
  take("QM_WEB_SCRIPTS_URL", hosts.Scripts);
  take("QM_WEB_VIEWER_URL", hosts.Viewer);
  take("QM_WEB_FONTS_CSS_URL", hosts.FontsCSS);
  take("QM_WEB_FONTS_URL", hosts.Fonts);
  take("QM_WEB_TILES_HOST", hosts.Tiles);
  return hosts;
}

struct Server::State {
  std::shared_ptr<Service> svc;
  PageHosts hosts;
  std::map<std::string, mustache> tmpl;
  http::Server server;

  State(std::shared_ptr<Service> service, const std::pair<std::string, int>& where,
        PageHosts pageHosts)
      : svc(std::move(service)),
        hosts(std::move(pageHosts)),
        server(where.first, where.second, "quillmoor-engine", LIMITS, securityHeaders(hosts)) {}

  void reply(http::Exchange& exchange, int status, const std::string& type, std::string_view body,
             http::Headers extra = {}) const {
    http::Headers headers{{"Content-Type", type}};
    headers.insert(headers.end(), extra.begin(), extra.end());
    exchange.respond(status, headers, body);
  }
  void text(http::Exchange& exchange, int status, const std::string& message) const {
    reply(exchange, status, "text/plain; charset=utf-8", message + "\n");
  }
  void jsonReply(http::Exchange& exchange, int status, const json::Value& value) const {
    reply(exchange, status, "application/json", scriptJSON(value) + "\n");
  }
  void apiError(http::Exchange& exchange, int status, const std::string& message) const {
    jsonReply(exchange, status, json::Object{{"code", status}, {"message", message}});
  }

  data hostData() const {
    data values;
    values.set("scripts", hosts.Scripts);
    values.set("viewer", hosts.Viewer);
    values.set("fonts_css", hosts.FontsCSS);
    values.set("tiles", hosts.Tiles);
    return values;
  }

  std::string render(const std::string& name, data values) {
    auto found = tmpl.find(name);
    if (found == tmpl.end()) throw std::runtime_error("missing tpl");
    const data hostValues = hostData();
    for (const char* key : {"scripts", "viewer", "fonts_css", "tiles"})
      values.set(key, *hostValues.get(key));
    std::string out = found->second.render(values);
    if (!found->second.error_message().empty())
      throw std::runtime_error(found->second.error_message());
    return out;
  }

  std::string jobRows(const Context& context, int page) {
    JobPage jobs;
    try {
      jobs = svc->ListJobs(context, page, 20);
    } catch (const std::exception&) {
      rethrow_with_context("list jobs");
    }
    data values;
    data list{data::type::list};
    for (const Job& job : jobs.Jobs) list.push_back(jobData(job));
    values.set("jobs", list);
    values.set("empty", jobs.Jobs.empty() ? data::type::bool_true : data::type::bool_false);
    values.set("current", std::to_string(jobs.CurrentPage));
    values.set("total", std::to_string(jobs.TotalPages));
    values.set("prev", std::to_string(jobs.PrevPage));
    values.set("next", std::to_string(jobs.NextPage));
    values.set("has_prev", jobs.HasPrev ? data::type::bool_true : data::type::bool_false);
    values.set("has_next", jobs.HasNext ? data::type::bool_true : data::type::bool_false);
    values.set("has_pages", jobs.HasPages ? data::type::bool_true : data::type::bool_false);
    try {
      return render("static/templates/job_rows.html", values);
    } catch (const std::exception& error) {
      if (std::string_view(error.what()) == "missing tpl") throw;
      rethrow_with_context("render jobs");
    }
  }

  void handle(http::Exchange& exchange);
  void staticFile(http::Exchange& exchange, const std::string& path);
  void redocHandler(http::Exchange& exchange);
  void apiJobs(http::Exchange& exchange);
  void apiScrape(http::Exchange& exchange);
  void apiJob(http::Exchange& exchange, const Target& target, const std::string& rest);
  void scrape(http::Exchange& exchange);
  void jobRowsPage(http::Exchange& exchange, const Target& target, bool deleting);
  void download(http::Exchange& exchange, const std::optional<std::string>& id);
  void viewJob(http::Exchange& exchange, const Target& target);
  void index(http::Exchange& exchange);
};

void Server::State::handle(http::Exchange& exchange) {
  static const std::string API = "/api/v1/jobs";
  const Target target(exchange.target());
  const std::string& path = target.path;
  const std::string& method = exchange.method();
  // The method check of the HTML routes; the API's routes answer theirs in JSON.
  const auto allowed = [&](std::string_view wanted) {
    if (method == wanted) return true;
    text(exchange, 405, "Method not allowed");
    return false;
  };
  if (path.starts_with("/static/")) return staticFile(exchange, path.substr(8));
  if (path == "/api/docs") return redocHandler(exchange);
  if (path == API) return apiJobs(exchange);
  if (path.starts_with(API + "/")) return apiJob(exchange, target, path.substr(API.size() + 1));
  if (path == "/scrape") return allowed("POST") ? scrape(exchange) : void();
  if (path == "/jobs") return allowed("GET") ? jobRowsPage(exchange, target, false) : void();
  if (path == "/delete") return allowed("DELETE") ? jobRowsPage(exchange, target, true) : void();
  if (path == "/download") return allowed("GET") ? download(exchange, target.id()) : void();
  if (path == "/view") return allowed("GET") ? viewJob(exchange, target) : void();
  // Every other path is the main page.
  if (allowed("GET")) index(exchange);
}

void Server::State::staticFile(http::Exchange& exchange, const std::string& path) {
  const auto& embedded = StaticFiles();
  const auto found = embedded.find(path);
  if (found == embedded.end()) return text(exchange, 404, "404 page not found");
  reply(exchange, 200, contentType(path), found->second);
}

void Server::State::redocHandler(http::Exchange& exchange) {
  try {
    reply(exchange, 200, "text/html; charset=utf-8", render("static/templates/redoc.html", data{}));
  } catch (const std::exception& error) {
    text(exchange, 500, error.what());
  }
}

void Server::State::apiJobs(http::Exchange& exchange) {
  if (exchange.method() == "POST") return apiScrape(exchange);
  if (exchange.method() != "GET") return apiError(exchange, 405, "Method not allowed");
  try {
    json::Array jobs;
    for (const Job& job : svc->All({})) jobs.push_back(ToAPIJSON(job));
    jsonReply(exchange, 200, jobs.empty() ? json::Value() : json::Value(jobs));
  } catch (const std::exception& error) {
    apiError(exchange, 500, error.what());
  }
}

void Server::State::apiJob(http::Exchange& exchange, const Target& target,
                           const std::string& rest) {
  const std::string& method = exchange.method();
  if (rest.ends_with("/download")) {
    if (method != "GET") return apiError(exchange, 405, "Method not allowed");
    return download(exchange, target.id(std::string_view(rest).substr(0, rest.size() - 9)));
  }
  if (method != "GET" && method != "DELETE") return apiError(exchange, 405, "Method not allowed");
  const std::optional<std::string> id = target.id(rest);
  if (!id) return apiError(exchange, 422, "Invalid ID");
  if (method == "GET") {
    try {
      return jsonReply(exchange, 200, ToAPIJSON(svc->Get({}, *id)));
    } catch (const std::exception&) {
      return apiError(exchange, 404, "Not Found");
    }
  }
  try {
    svc->Delete({}, *id);
    reply(exchange, 200, "application/json", "");
  } catch (const std::exception& error) {
    apiError(exchange, 500, error.what());
  }
}

void Server::State::jobRowsPage(http::Exchange& exchange, const Target& target, bool deleting) {
  try {
    if (deleting) {
      const std::optional<std::string> id = target.id();
      if (!id) return text(exchange, 422, "Invalid ID");
      svc->Delete({}, *id);
    }
    reply(exchange, 200, "text/html; charset=utf-8", jobRows({}, target.page()));
  } catch (const std::exception& error) {
    text(exchange, 500, error.what());
  }
}

void Server::State::viewJob(http::Exchange& exchange, const Target& target) {
  const std::optional<std::string> id = target.id();
  if (!id) return text(exchange, 422, "Invalid ID");
  std::vector<Place> places;
  try {
    places = svc->GetPlaces(*id);
  } catch (const PlacesNotFound&) {
  } catch (const std::exception& error) {
    runner::StdLog(fmt::format("view job {}: {}", *id, error.what()));
    return text(exchange, 500, "internal server error");
  }
  json::Array list;
  for (const Place& place : places) list.push_back(ToJSON(place));
  data values;
  values.set("places", scriptJSON(list));
  try {
    reply(exchange, 200, "text/html; charset=utf-8",
          render("static/templates/job_view.html", values));
  } catch (const std::exception& error) {
    runner::StdLog(fmt::format("view job {}: render: {}", *id, error.what()));
    text(exchange, 500, "internal server error");
  }
}

void Server::State::index(http::Exchange& exchange) {
  data form;
  form.set("name", "");
  form.set("maxtime", "10m");
  form.set("keywords", "");
  form.set("lang", "en");
  form.set("zoom", "15");
  form.set("radius", "10000");
  form.set("lat", "0");
  form.set("lon", "0");
  form.set("depth", "10");
  form.set("proxies", "");
  try {
    reply(exchange, 200, "text/html; charset=utf-8", render("static/templates/index.html", form));
  } catch (const std::exception& error) {
    text(exchange, 500, error.what());
  }
}

void Server::State::scrape(http::Exchange& exchange) {
  url::Parameters form;
  try {
    form = url::parse_query(exchange.read_body(MAX_BODY));
  } catch (const std::exception& error) {
    return text(exchange, 500, error.what());
  }
  const auto field = [&](const char* name) { return url::first_value(form, name).value_or(""); };
  Job job;
  job.ID = uuid::make_random();
  job.Name = field("name");
  job.Date = Clock::system().now();
  job.Status = StatusPending;
  Duration maxTime{};
  try {
    maxTime = runner::ParseDuration(field("maxtime"));
  } catch (const std::exception&) {
    return text(exchange, 422, "invalid max time");
  }
  if (maxTime < 3min) return text(exchange, 422, "max time must be more than 3m");
  const std::optional<std::string> keywords = url::first_value(form, "keywords");
  if (!keywords) return text(exchange, 422, "missing keywords");
  job.Data.Keywords = lines(*keywords);
  job.Data.Lang = field("lang");
  const auto number = [&](const char* name, int& into, const char* refusal) {
    const std::optional<int> value = integer(field(name));
    if (!value) {
      text(exchange, 422, refusal);
      return false;
    }
    into = *value;
    return true;
  };
  if (!number("zoom", job.Data.Zoom, "invalid zoom")) return;
  job.Data.FastMode = field("fastmode") == "on";
  if (!number("radius", job.Data.Radius, "invalid radius")) return;
  job.Data.Lat = field("latitude");
  job.Data.Lon = field("longitude");
  if (!number("depth", job.Data.Depth, "invalid depth")) return;
  job.Data.Email = field("email") == "on";
  job.Data.MaxTime = maxTime;
  job.Data.Proxies = lines(field("proxies"));
  try {
    job.Validate();
  } catch (const std::exception& error) {
    return text(exchange, 422, error.what());
  }
  try {
    svc->Create({}, job);
    reply(exchange, 200, "text/html; charset=utf-8", jobRows({}, 1));
  } catch (const std::exception& error) {
    text(exchange, 500, error.what());
  }
}

void Server::State::apiScrape(http::Exchange& exchange) {
  Job job;
  try {
    const json::Value body = json::parse(exchange.read_body(MAX_BODY));
    if (!body.is_object()) throw std::invalid_argument("the request must be a JSON object");
    job.Data = JobDataFromJSON(body);
    // max_time counts seconds here; more than fits in nanoseconds is refused.
    const std::int64_t seconds = job.Data.MaxTime.count();
    if (seconds > MAX_SECONDS || seconds < -MAX_SECONDS) {
      throw std::invalid_argument("max_time is out of range");
    }
    job.Data.MaxTime = std::chrono::seconds(seconds);
    for (const auto& member : body.get_object()) {
      if (!text::equals_ignoring_case(member.key(), "name") || member.value().is_null()) continue;
      if (!member.value().is_string()) throw std::invalid_argument("name must be a text");
      job.Name = member.value().get_string();
    }
  } catch (const std::exception& error) {
    return apiError(exchange, 422, error.what());
  }
  job.ID = uuid::make_random();
  job.Date = Clock::system().now();
  job.Status = StatusPending;
  try {
    job.Validate();
  } catch (const std::exception& error) {
    return apiError(exchange, 422, error.what());
  }
  try {
    svc->Create({}, job);
  } catch (const std::exception& error) {
    return apiError(exchange, 500, error.what());
  }
  jsonReply(exchange, 201, json::Object{{"id", job.ID}});
}

void Server::State::download(http::Exchange& exchange, const std::optional<std::string>& id) {
  if (!id) return text(exchange, 422, "Invalid ID");
  std::filesystem::path path;
  try {
    path = svc->GetCSV(*id);
  } catch (const std::exception& error) {
    return text(exchange, 404, error.what());
  }
  const std::optional<std::string> body = files::try_read(path);
  if (!body) return text(exchange, 500, "Failed to open file");
  reply(exchange, 200, "text/csv", *body,
        {{"Content-Disposition", "attachment; filename=" + path.filename().string()}});
}

Server::Server(std::shared_ptr<Service> service, const std::string& addr, PageHosts hosts)
    : state_(std::make_unique<State>(std::move(service), splitAddr(addr), std::move(hosts))) {
  for (const char* name :
       {"index.html", "job_rows.html", "job_row.html", "job_view.html", "redoc.html"}) {
    const std::string path = std::string("static/templates/") + name;
    mustache parsed(std::string(StaticFiles().at(std::string("templates/") + name)));
    if (!parsed.is_valid())
      throw std::runtime_error(fmt::format("parse {}: {}", path, parsed.error_message()));
    state_->tmpl.emplace(path, std::move(parsed));
  }
}

Server::~Server() = default;

int Server::Port() const { return state_->server.port(); }

void Server::Start(const Context& context) {
  std::fprintf(stderr, "visit http://localhost:%d\n", Port());
  state_->server.serve([this](http::Exchange& exchange) { state_->handle(exchange); }, context);
  if (state_->server.shutdown(SHUTDOWN_LIMIT)) {
    runner::StdLog("server stopped");
  } else {
    runner::StdLog(
        fmt::format("server shutdown: requests still running after {}s were cut",
                    std::chrono::duration_cast<std::chrono::seconds>(SHUTDOWN_LIMIT).count()));
  }
}

}  // namespace qm::web
