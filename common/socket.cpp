#include "common/socket.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <fmt/core.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include "common/error.h"
#include "common/handle.h"

namespace qm::tcp {
namespace {

constexpr int MAX_PORT = 65535;

using Addresses = Handle<addrinfo, ::freeaddrinfo>;

[[noreturn]] void fail(std::errc code, const std::string& action) {
  throw std::system_error(std::make_error_code(code), action);
}

bool should_retry() { return errno == EINTR || errno == EAGAIN; }

Addresses resolve(const std::string& host, int port, int flags) {
  if (port < 0 || port > MAX_PORT) fail(std::errc::invalid_argument, fmt::format("port {}", port));
  addrinfo hints{};
  hints.ai_flags = flags | AI_NUMERICSERV;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int error = ::getaddrinfo(host.empty() ? nullptr : host.c_str(),
                                  std::to_string(port).c_str(), &hints, &found);
  if (error != 0) {
    fail(std::errc::host_unreachable, fmt::format("{}: {}", host, ::gai_strerror(error)));
  }
  return Addresses(found);
}

void enable(const Descriptor& socket, int level, int option) {
  const int on = 1;
  ::setsockopt(socket.get(), level, option, &on, sizeof on);
}

// Every wait is a poll with a time-out, so no call may block by itself.
void prepare(const Descriptor& socket) {
  ::fcntl(socket.get(), F_SETFD, FD_CLOEXEC);
  ::fcntl(socket.get(), F_SETFL, O_NONBLOCK);
}

Descriptor open_socket(const addrinfo& address) {
  Descriptor socket(::socket(address.ai_family, address.ai_socktype, address.ai_protocol));
  if (!socket) throw_errno("cannot open a socket");
  prepare(socket);
  return socket;
}

// Whether `socket` became writable within `timeout`; throws once `wake`, when given, is readable.
bool wait_connected(const Descriptor& socket, Duration timeout, const Descriptor* wake) {
  if (wake == nullptr) return socket.wait_writable(timeout);
  const Instant end = std::chrono::steady_clock::now() + timeout;
  while (true) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    std::array<pollfd, 2> watched{{{wake->get(), POLLIN, 0}, {socket.get(), POLLOUT, 0}}};
    const int ready = ::poll(watched.data(), watched.size(),
                             static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, INT_MAX)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) throw_errno("cannot wait for a connection");
    if (watched[0].revents != 0) fail(std::errc::operation_canceled, "cannot connect");
    return watched[1].revents != 0;
  }
}

Descriptor connect_to(const addrinfo& address, Duration timeout, const Descriptor* wake) {
  Descriptor socket = open_socket(address);
  if (::connect(socket.get(), address.ai_addr, address.ai_addrlen) == 0) return socket;
  if (errno != EINPROGRESS) throw_errno("cannot connect");
  if (!wait_connected(socket, timeout, wake)) fail(std::errc::timed_out, "cannot connect");
  int error = 0;
  socklen_t size = sizeof error;
  ::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &size);
  if (error != 0) fail(static_cast<std::errc>(error), "cannot connect");
  return socket;
}

Descriptor listen_on(const std::string& host, int port) {
  const Addresses address = resolve(host, port, AI_PASSIVE);
  Descriptor socket = open_socket(*address);
  enable(socket, SOL_SOCKET, SO_REUSEADDR);
  if (::bind(socket.get(), address->ai_addr, address->ai_addrlen) != 0 ||
      ::listen(socket.get(), SOMAXCONN) != 0) {
    throw_errno(fmt::format("cannot listen on {}:{}", host, port));
  }
  return socket;
}

struct Endpoint {
  std::string address;
  int port = 0;
};

// `get` is getsockname or getpeername.
Endpoint endpoint_of(const Descriptor& socket, int (*get)(int, sockaddr*, socklen_t*)) {
  sockaddr_storage storage{};
  auto* address = reinterpret_cast<sockaddr*>(&storage);
  socklen_t size = sizeof storage;
  std::array<char, NI_MAXHOST> host{};
  std::array<char, NI_MAXSERV> port{};
  if (get(socket.get(), address, &size) != 0 ||
      ::getnameinfo(address, size, host.data(), host.size(), port.data(), port.size(),
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    return {};
  }
  return {host.data(), std::stoi(port.data())};
}

}  // namespace

namespace {

Stream connect_any(const std::string& host, int port, Duration timeout, const Descriptor* wake) {
  const Addresses addresses = resolve(host, port, 0);
  for (const addrinfo* address = addresses.get();; address = address->ai_next) {
    try {
      return Stream(connect_to(*address, timeout, wake));
    } catch (const std::system_error& error) {
      if (address->ai_next == nullptr || error.code() == std::errc::operation_canceled) throw;
    }
  }
}

}  // namespace

Stream Stream::connect(const std::string& host, int port, Duration timeout) {
  return connect_any(host, port, timeout, nullptr);
}

Stream Stream::connect(const std::string& host, int port, Duration timeout,
                       const Descriptor& wake) {
  return connect_any(host, port, timeout, &wake);
}

Stream::Stream(Descriptor socket) : socket_(std::move(socket)) {
  prepare(socket_);
  enable(socket_, IPPROTO_TCP, TCP_NODELAY);
}

std::string_view Stream::receive(std::span<char> buffer, Duration timeout) const {
  while (true) {
    if (!socket_.wait_readable(timeout)) fail(std::errc::timed_out, "cannot receive");
    const auto size = ::recv(socket_.get(), buffer.data(), buffer.size(), 0);
    if (size >= 0) return {buffer.data(), static_cast<std::size_t>(size)};
    if (!should_retry()) throw_errno("cannot receive");
  }
}

void Stream::send(std::string_view bytes, Duration timeout) const {
  while (!bytes.empty()) {
    const auto size = ::send(socket_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (size >= 0) {
      bytes.remove_prefix(size);
    } else if (!should_retry()) {
      throw_errno("cannot send");
    } else if (!socket_.wait_writable(timeout)) {
      fail(std::errc::timed_out, "cannot send");
    }
  }
}

void Stream::finish_sending() const noexcept { ::shutdown(socket_.get(), SHUT_WR); }

void Stream::interrupt() const noexcept { ::shutdown(socket_.get(), SHUT_RDWR); }

std::string Stream::peer() const {
  const Endpoint peer = endpoint_of(socket_, ::getpeername);
  return peer.address.empty() ? "" : fmt::format("{}:{}", peer.address, peer.port);
}

void Stream::exchange_with(const Stream& other, const Descriptor& wake, Duration timeout) const {
  constexpr std::size_t BUFFER = std::size_t{64} << 10;
  struct Direction {
    const Stream& from;
    const Stream& to;
    bool open = true;
  };
  std::array<Direction, 2> directions{{{*this, other}, {other, *this}}};
  std::vector<char> buffer(BUFFER);
  while (directions[0].open || directions[1].open) {
    std::array<pollfd, 3> watched{
        {{wake.get(), POLLIN, 0},
         {socket_.get(), short(directions[0].open ? POLLIN : 0), 0},
         {other.socket_.get(), short(directions[1].open ? POLLIN : 0), 0}}};
    if (::poll(watched.data(), watched.size(), -1) < 0) {
      if (errno == EINTR) continue;
      throw_errno("cannot wait for a connection's bytes");
    }
    if (watched[0].revents != 0) return;
    for (std::size_t i = 0; i < directions.size(); ++i) {
      Direction& direction = directions[i];
      if (!direction.open || watched[i + 1].revents == 0) continue;
      const auto size = ::recv(direction.from.socket_.get(), buffer.data(), buffer.size(), 0);
      if (size > 0) {
        direction.to.send({buffer.data(), static_cast<std::size_t>(size)}, timeout);
      } else if (size == 0) {
        direction.to.finish_sending();
        direction.open = false;
      } else if (!should_retry()) {
        throw_errno("cannot receive");
      }
    }
  }
}

Listener::Listener(const std::string& host, int port)
    : socket_(listen_on(host, port)), port_(endpoint_of(socket_, ::getsockname).port) {}

Descriptor Listener::accept(const Descriptor& wake) const {
  while (true) {
    std::array<pollfd, 2> watched{{{wake.get(), POLLIN, 0}, {socket_.get(), POLLIN, 0}}};
    if (::poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR) {
      throw_errno("cannot wait for a connection");
    }
    if (watched[0].revents != 0) return {};
    if (Descriptor accepted(::accept(socket_.get(), nullptr, nullptr)); accepted) return accepted;
    if (!should_retry() && errno != ECONNABORTED) throw_errno("cannot accept a connection");
  }
}

}  // namespace qm::tcp
