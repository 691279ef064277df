/*
 * Turns a raw exchange into the path and query that the routes read, and builds their answers. The
 * constructor parses the target once, and handlers then read the stored results. The three public
 * send methods all end in send_body, which decides on gzip, adds the length and hands the finished
 * answer to the exchange.
 */
#include "app/server/api/handler.h"

#include <fmt/core.h>

#include "app/server/core/app.h"
#include "common/gzip.h"
#include "common/text.h"
#include "common/url.h"

namespace qm::api {
namespace {

constexpr std::size_t SMALLEST_COMPRESSED = 1024;
constexpr int GZIP_LEVEL = 6;

bool is_text_like(std::string_view content_type) {
  return content_type.starts_with("text/") || content_type.starts_with("application/json") ||
         content_type.starts_with("image/svg");
}

// The part of the target before "?" and "#", without a scheme and host in front.
std::string_view location_of(std::string_view target) {
  target = text::cut(target, "#").before;
  target = text::cut(target, "?").before;
  if (const std::size_t scheme = target.find("://");
      scheme != std::string_view::npos && target.find('/') > scheme) {
    const std::size_t path = target.find('/', scheme + 3);
    return path == std::string_view::npos ? std::string_view() : target.substr(path);
  }
  return target;
}

}  // namespace

std::string path_of(std::string_view target) {
  const std::string_view location = location_of(target);
  const std::size_t last_segment = location.rfind('/');
  // Only the last segment loses its parameters: "/a;b/c;d=1" becomes "/a;b/c". Without a ";"
  // there, the count is npos and substr keeps everything.
  const std::size_t parameters =
      location.find(';', last_segment == std::string_view::npos ? 0 : last_segment);
  return std::string(location.substr(0, parameters));
}

core::Query query_of(std::string_view target) {
  core::Query query;
  const text::Cut parts = text::cut(text::cut(target, "#").before, "?");
  for (url::Parameter& parameter : url::parse_query(parts.after)) {
    // "a=1&a=2&b=" gives two values for a and no entry for b. A name that is present therefore has
    // at least one value, which lets callers use front().
    if (!parameter.value.empty()) query[parameter.name].push_back(std::move(parameter.value));
  }
  return query;
}

Handler::Handler(const core::App& app, http::Exchange& exchange)
    : app_(app),
      exchange_(exchange),
      path_(path_of(exchange.target())),
      query_(query_of(exchange.target())) {}

bool Handler::host_ok() const {
  // A missing Host header is compared as an empty text and so fails.
  const std::string_view host = http::find_header(headers(), "Host").value_or("");
  return host == fmt::format("127.0.0.1:{}", app_.port) ||
         host == fmt::format("localhost:{}", app_.port);
}

void Handler::send_json(const json::Value& value, int status) {
  const std::string text = json::write(value, json::SPACED);
  send_body(status,
            {{"Content-Type", "application/json; charset=utf-8"}, {"Cache-Control", "no-store"}},
            text, true);
}

void Handler::send_bytes(std::string_view data, std::string_view content_type,
                         const http::Headers& extra) {
  http::Headers headers{{"Content-Type", std::string(content_type)}};
  headers.insert(headers.end(), extra.begin(), extra.end());
  send_body(200, std::move(headers), data, is_text_like(content_type));
}

void Handler::send_error(int status, std::string_view message) {
  send_json(json::Object{{"error", message}}, status);
}

void Handler::send_body(int status, http::Headers headers, std::string_view data,
                        bool compressible) {
  // Lives outside the branch because data may view it until respond returns.
  std::string compressed;
  if (compressible && data.size() > SMALLEST_COMPRESSED &&
      text::contains(http::find_header(this->headers(), "Accept-Encoding").value_or(""), "gzip")) {
    compressed = gzip(data, GZIP_LEVEL);
    data = compressed;
    headers.push_back({"Content-Encoding", "gzip"});
    headers.push_back({"Vary", "Accept-Encoding"});
  }
  // Added after compression, so that it counts the bytes really sent.
  headers.push_back({"Content-Length", std::to_string(data.size())});
  exchange_.respond(status, headers, data);
}

}  // namespace qm::api
