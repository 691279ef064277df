// A SOCKS5 proxy on loopback that wants a user name and password (RFC 1929) and connects every
// request to one port of 127.0.0.1, whatever host it names: through it, and only through it, a
// site is reached under a name that nothing on this machine resolves.
#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/descriptor.h"
#include "common/socket.h"
#include "common/thread_group.h"

namespace qm::standin {

class Socks5Proxy {
 public:
  // Serves at once, on a free port.
  Socks5Proxy(std::string user, std::string password, int targetPort);
  ~Socks5Proxy();
  Socks5Proxy(const Socks5Proxy&) = delete;
  Socks5Proxy& operator=(const Socks5Proxy&) = delete;

  int port() const { return listener_.port(); }

  // The destinations asked for, in order: "name:port" for a host name, "#address:port" for an
  // address given by number.
  std::vector<std::string> destinations() const;
  // Clients that offered no user name and password, or gave wrong ones.
  int refused() const;

 private:
  void serve(tcp::Stream client);
  bool logIn(const tcp::Stream& client);
  void refuse();

  const std::string user_;
  const std::string password_;
  const int targetPort_;
  tcp::Listener listener_{tcp::LOOPBACK, 0};
  Pipe wake_ = Pipe::open();

  mutable std::mutex mutex_;
  std::vector<std::string> destinations_;
  int refused_ = 0;

  ThreadGroup connections_;
  std::jthread acceptor_;
};

}  // namespace qm::standin
