// One HTTP request to the app's server: its checks and the means to answer it once.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/server/core/query.h"
#include "common/http_server.h"
#include "common/json.h"

namespace qm::core {
struct App;
}

namespace qm::api {

// The Server header of every answer.
inline constexpr const char* SERVER_VERSION = "Quillmoor/2.0";

// The marker that every POST of the interface carries in X-Requested-With.
inline constexpr std::string_view REQUEST_MARKER = "tarn-leads";

inline constexpr std::size_t MAX_BODY = 67'108'864;

// The path of a request target, without query, fragment, scheme and host, or ";" parameters of
// its last segment; neither decoded nor normalised.
std::string path_of(std::string_view target);
// Parameters with an empty value are left out.
core::Query query_of(std::string_view target);

class Handler {
 public:
  Handler(const core::App& app, http::Exchange& exchange);

  const std::string& path() const { return path_; }
  const core::Query& query() const { return query_; }
  const http::Headers& headers() const { return exchange_.headers(); }
  // The JSON object of a POST; empty for a GET.
  const json::Object& body() const { return body_; }
  void set_body(json::Object body) { body_ = std::move(body); }
  http::Exchange& exchange() { return exchange_; }

  // Whether Host names this server exactly: 127.0.0.1:<port> or localhost:<port>.
  bool host_ok() const;

  // These answer once. The body is built whole before anything is sent, and compressed with gzip
  // when it is text-like, longer than 1,024 bytes and the client accepts gzip.
  void send_json(const json::Value& value, int status = 200);
  void send_bytes(std::string_view data, std::string_view content_type,
                  const http::Headers& extra = {});
  // {"error": message}.
  void send_error(int status, std::string_view message);

  bool answered() const { return exchange_.responded(); }

 private:
  void send_body(int status, http::Headers headers, std::string_view data, bool compressible);

  const core::App& app_;
  http::Exchange& exchange_;
  std::string path_;
  core::Query query_;
  json::Object body_;
};

}  // namespace qm::api
