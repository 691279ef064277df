// A local authenticating proxy for a browser that cannot log in to a SOCKS5 proxy, as Chromium
// cannot: the browser is given the relay's address without a login, and the relay opens each of
// its connections through the upstream proxy with the user name and password (RFC 1929).
//
// - It listens on 127.0.0.1 only and wants no login from its clients, who are this machine's.
// - A host name that the browser sends goes upstream as it came, unresolved, so that the upstream
//   proxy resolves it, as it does for a browser that speaks to it directly.
// - The password stays in memory: no log line, command line or error text holds it.
// - Only CONNECT is served; a failed upstream answers the browser with a SOCKS5 failure, which
//   fails the page's load.
//
// Threads: a thread accepts, and one serves each connection. Any thread may read Address.
#pragma once

#include <memory>
#include <string>

#include "trawl/logging/logger.h"

namespace qm::trawl::proxy {

class Socks5Relay {
 public:
  // Starts to serve at once on a free port. `upstream` is socks5://user:password@host:port, whose
  // user name and password are 1 to 255 bytes each. Throws std::invalid_argument for another URL,
  // std::system_error when it cannot listen. `logger` must outlive the relay.
  Socks5Relay(const std::string& upstream, const logging::Logger& logger);
  Socks5Relay(const Socks5Relay&) = delete;
  Socks5Relay& operator=(const Socks5Relay&) = delete;
  // Ends every connection and waits for its threads.
  ~Socks5Relay();

  // "socks5://127.0.0.1:<port>", for the browser.
  std::string Address() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Whether a proxy URL is a SOCKS5 one with a login, which a browser needs a relay for.
bool NeedsRelay(const std::string& proxy);

// Whether a SOCKS5 login can be sent at all: a user name and a password of 1 to 255 bytes each.
bool IsSendableLogin(const std::string& user, const std::string& password);

}  // namespace qm::trawl::proxy
