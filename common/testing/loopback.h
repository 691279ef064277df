// Servers and raw clients on this machine.
#pragma once

#include <string>
#include <string_view>
#include <thread>

#include "common/context.h"
#include "common/http_server.h"

namespace qm::test {

// Serves `handler` on a free port for as long as it exists.
class LoopbackServer {
 public:
  explicit LoopbackServer(http::Server::Handler handler);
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

// Sends `bytes` as they are and returns all that the server answers.
std::string raw_exchange(int port, std::string_view bytes);

}  // namespace qm::test
