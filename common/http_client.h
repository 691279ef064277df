// An HTTP client (libcurl). It speaks http and https only, after a redirect too.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/context.h"
#include "common/duration.h"
#include "common/http_headers.h"

namespace qm::http {

// No whole answer arrived. An answer with an error status is a Response, not an error.
class TransportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TimeoutError : public TransportError {
 public:
  using TransportError::TransportError;
};

// The answer broke off or stalled after its status line: the server had the request.
class BrokenAnswer : public TransportError {
 public:
  using TransportError::TransportError;
};

struct Request {
  std::string method = "GET";
  std::string url;
  Headers headers;
  std::string body;

  // For connecting, and for each wait on the server.
  Duration idle_timeout = 30s;
  std::optional<Duration> total_timeout;
  bool follow_redirects = true;
  // Whether a compressed answer is asked for and unpacked.
  bool decompress = false;
  // The proxy's URL with its login; without it the environment's, except to this machine.
  std::string proxy;

  // A longer body is a TransportError. It does not limit what `sink` takes.
  std::size_t max_body_size = std::size_t{256} << 20;
  // Takes the body of a 2xx answer piece by piece, in place of Response::body. What it throws
  // ends the transfer and reaches the caller.
  std::function<void(std::string_view)> sink;
};

struct Response {
  int status = 0;
  Headers headers;
  std::string body;
  std::string url;  // after redirects

  bool ok() const { return status >= 200 && status <= 299; }
};

// Keeps connections open between its requests. For one thread at a time.
class Client {
 public:
  Client();
  ~Client();

  // Throws TransportError, or the cause of `context` as soon as that ends.
  Response send(const Request& request, const Context& context = {});

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// One request on a connection of its own.
Response send(const Request& request, const Context& context = {});

// Requests trust the authorities in SSL_CERT_FILE when it is set, else libcurl's own. A packaged
// bundle carries the file of authorities of the computer that made it, since the computer that
// runs it may have none where its libcurl looks: this sets SSL_CERT_FILE to that file when it is
// not set and the running program lies in such a bundle, so that the program's children trust it
// too. Only safe while the process has a single thread.
void use_bundled_authorities();

// Where a bundle keeps that file, from its Contents folder.
inline constexpr const char* BUNDLED_AUTHORITIES = "Resources/certificates.pem";

}  // namespace qm::http
