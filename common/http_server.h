// An HTTP server: a thread and one request a connection, answered in HTTP/1.0. A slow or silent
// client holds only its own thread, and only for a while.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/context.h"
#include "common/duration.h"
#include "common/http_headers.h"
#include "common/socket.h"

namespace qm::http {

// The request's body is not framed as its headers say.
class MalformedBody : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class BodyTooLarge : public std::runtime_error {
 public:
  BodyTooLarge() : std::runtime_error("the request body is too large") {}
};

// One request, and the means to answer it once. When the client has left, reading and answering
// throw std::system_error.
class Exchange {
 public:
  virtual ~Exchange() = default;

  virtual const std::string& method() const = 0;
  // As it stands in the request line.
  virtual const std::string& target() const = 0;
  virtual const Headers& headers() const = 0;
  // "address:port".
  virtual std::string client() const = 0;

  // Reads the body, or as much as the client sent before it finished. Nothing is read before
  // this call, nor when the declared length is invalid or above `limit`.
  virtual std::string read_body(std::size_t limit) = 0;

  // Sends Server, Date, `headers` and, unless they hold one, Content-Length; then the body.
  virtual void respond(int status, const Headers& headers, std::string_view body) = 0;
  virtual bool responded() const = 0;

  // Answers with the status and its name in plain text.
  void refuse(int status);
};

// How long a client may take, and how large a request's head may be. The server answers in
// HTTP/1.0 and closes the connection after the answer, so no connection is ever idle between
// requests.
struct Limits {
  Duration head = std::chrono::seconds(30);  // to send the head, from the connection's start
  Duration request{};  // to send the whole request, from the connection's start; 0: no limit
  Duration write{};    // to take the whole answer, from the end of the head; 0: no limit
  Duration wait = std::chrono::seconds(60);  // for each wait on a silent client
  std::size_t head_size = 64'000;            // refused with 431 above it
};

class Server {
 public:
  // Runs on the connection's thread. If it throws, the error goes to standard error and the
  // client gets 500; if it returns without answering, the connection just closes.
  using Handler = std::function<void(Exchange&)>;

  // Listens at once; see tcp::Listener. `name` is the Server header. `always` goes with every
  // answer, the server's own refusals included.
  Server(const std::string& host, int port, std::string name, Limits limits = {},
         Headers always = {});
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Cuts the open connections and waits for their handlers.
  ~Server();

  int port() const { return listener_.port(); }

  // Takes connections until `context` ends. Requests in progress go on after it returns.
  void serve(const Handler& handler, const Context& context);

  // Frees the port. Not while `serve` runs.
  void close() { listener_.close(); }

  // Waits up to `limit` for the requests in progress, then cuts those still open. True when
  // every request had finished. Not while `serve` runs.
  bool shutdown(Duration limit);

 private:
  class Connections;

  tcp::Listener listener_;
  std::string name_;
  Headers always_;
  Limits limits_;
  std::unique_ptr<Connections> connections_;
};

}  // namespace qm::http
