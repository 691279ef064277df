/*
 * Runs an HTTP server on a thread of its own, finds free ports and sends raw bytes to a port, all
 * over the loopback address. The server's destructor cancels the context that serve() was given;
 * the thread, declared last, is then joined before the scope and the server it uses are destroyed.
 * Port claims are static, so all callers in the process share them.
 */
#include "common/testing/loopback.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <mutex>
#include <random>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "common/socket.h"

namespace qm::test {

LoopbackServer::LoopbackServer(http::Server::Handler handler, int port, std::string name)
    : server_(tcp::LOOPBACK, port, std::move(name)),
      thread_([this, serve = std::move(handler)] { server_.serve(serve, running_.context()); }) {}

std::string LoopbackServer::url(std::string_view path) const {
  return fmt::format("http://{}:{}{}", tcp::LOOPBACK, port(), path);
}

int free_port() { return free_ports(1); }

int free_ports(int count) {
  // Below the range from which the system hands out ports. Listening on a port's twin claims it
  // against the tests that run beside this one.
  constexpr int FIRST = 12'000;
  // Ports 12000 to 21999 are given out and their twins are 22000 to 31999, so a twin is never
  // itself a candidate.
  constexpr int COUNT = 10'000;
  static std::mutex mutex;
  static std::vector<tcp::Listener> claims;

  const std::lock_guard lock(mutex);
  std::random_device random;
  for (int attempts_left = 100;; --attempts_left) {
    const int first = FIRST + static_cast<int>(random() % (COUNT - count + 1));
    try {
      std::vector<tcp::Listener> twins;
      for (int port = first; port < first + count; ++port) {
        twins.emplace_back(tcp::LOOPBACK, port + COUNT);
      }
      // Opened and closed at once, to show that the port itself is free; a failure here also drops
      // the twins taken in this attempt.
      for (int port = first; port < first + count; ++port) tcp::Listener(tcp::LOOPBACK, port);
      std::move(twins.begin(), twins.end(), std::back_inserter(claims));
      return first;
    } catch (const std::system_error&) {
      if (attempts_left == 0) throw;
    }
  }
}

std::string raw_exchange(int port, std::string_view bytes) {
  constexpr Duration TIMEOUT = 60s;
  const tcp::Stream stream = tcp::Stream::connect(tcp::LOOPBACK, port, TIMEOUT);
  stream.send(bytes, TIMEOUT);
  // Ends only the sending side, so that the answer can still be read.
  stream.finish_sending();
  std::string answer;
  std::array<char, 4096> buffer{};
  while (true) {
    const std::string_view piece = stream.receive(buffer, TIMEOUT);
    if (piece.empty()) return answer;
    answer += piece;
  }
}

}  // namespace qm::test
