// Servers and raw clients on this machine.
#pragma once

#include <string>
#include <string_view>
#include <thread>

#include "common/context.h"
#include "common/http_server.h"

namespace qm::test {

// Serves `handler` for as long as it exists: on `port`, or on a free one when it is 0; `name` is
// what the server calls itself.
class LoopbackServer {
 public:
  explicit LoopbackServer(http::Server::Handler handler, int port = 0, std::string name = "test");
  ~LoopbackServer() { running_.cancel(); }

  int port() const { return server_.port(); }
  std::string url(std::string_view path = "") const;

 private:
  http::Server server_;
  CancelScope running_;
  std::jthread thread_;
};

// A port that nothing listens on and that no other test is given while this process lives.
int free_port();

// The first of `count` such ports in a row: a launcher looks at a whole list of candidates from
// one base, and none of them may be another test's.
int free_ports(int count);

// Sends `bytes` as they are and returns all that the server answers.
std::string raw_exchange(int port, std::string_view bytes);

}  // namespace qm::test
