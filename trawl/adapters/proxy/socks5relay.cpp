#include "trawl/adapters/proxy/socks5relay.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/core.h>
#include <unistd.h>

#include "common/descriptor.h"
#include "common/number.h"
#include "common/scope_exit.h"
#include "common/socket.h"
#include "common/thread_group.h"
#include "common/url.h"

namespace qm::trawl::proxy {
namespace {

constexpr char VERSION = 5;
constexpr char NO_LOGIN = 0;
constexpr char USER_PASSWORD = 2;
constexpr char NO_ACCEPTABLE_METHOD = char(0xff);
constexpr char LOGIN_VERSION = 1;
constexpr char CONNECT = 1;
constexpr char IPV4 = 1;
constexpr char DOMAIN = 3;
constexpr char IPV6 = 4;
constexpr char GENERAL_FAILURE = 1;
constexpr char COMMAND_NOT_SUPPORTED = 7;
constexpr char ADDRESS_NOT_SUPPORTED = 8;
constexpr std::size_t MOST_LOGIN_BYTES = 255;

// A handshake that takes longer than this has gone wrong; a connection's bytes may pause longer.
constexpr Duration HANDSHAKE_TIME = 30s;
constexpr Duration STALLED_PEER_TIME = 2min;
constexpr Duration ACCEPT_PAUSE = 100ms;

struct Upstream {
  std::string host;  // without the brackets of an IPv6 literal
  int port = 0;
  std::string user;
  std::string password;
};

Upstream parseUpstream(const std::string& proxy) {
  const std::optional<url::Parts> parts = url::split(proxy);
  if (!parts || parts->scheme != "socks5") throw std::invalid_argument("not a socks5 proxy");
  const url::Authority authority = url::split_authority(parts->authority);
  const std::optional<std::int64_t> port = number::parse_integer(authority.port);
  if (authority.host.empty() || !port || *port < 1 || *port > 65535) {
    throw std::invalid_argument("a socks5 proxy needs a host and a port");
  }
  if (!IsSendableLogin(authority.user, authority.password)) {
    throw std::invalid_argument("a socks5 login is a user name and a password of 1 to 255 bytes");
  }
  std::string host = authority.host;
  if (host.starts_with('[') && host.ends_with(']')) host = host.substr(1, host.size() - 2);
  return {host, static_cast<int>(*port), authority.user, authority.password};
}

class ProtocolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Exactly `size` bytes, or ProtocolError when the peer ends first.
std::string receiveExactly(const tcp::Stream& stream, std::size_t size) {
  std::string bytes;
  std::vector<char> buffer(size);
  while (bytes.size() < size) {
    const std::string_view piece =
        stream.receive({buffer.data(), size - bytes.size()}, HANDSHAKE_TIME);
    if (piece.empty()) throw ProtocolError("the peer left during the handshake");
    bytes += piece;
  }
  return bytes;
}

std::uint8_t byteOf(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint8_t>(bytes.at(at));
}

// The address of a request or a reply after its first three bytes: ATYP, the address and the port,
// as it came.
std::string receiveAddress(const tcp::Stream& stream) {
  std::string address = receiveExactly(stream, 1);
  switch (address[0]) {
    case IPV4:
      return address + receiveExactly(stream, 4 + 2);
    case IPV6:
      return address + receiveExactly(stream, 16 + 2);
    case DOMAIN: {
      address += receiveExactly(stream, 1);
      return address + receiveExactly(stream, byteOf(address, 1) + std::size_t{2});
    }
    default:
      throw ProtocolError("an address of an unknown type");
  }
}

// A reply that tells the client its request failed; the bound address does not matter.
std::string failure(char code) { return {VERSION, code, 0, IPV4, 0, 0, 0, 0, 0, 0}; }

class UpstreamRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace

struct Socks5Relay::State {
  Upstream upstream;
  const logging::Logger& logger;
  tcp::Listener listener{tcp::LOOPBACK, 0};
  Pipe wake = Pipe::open();  // readable once the relay closes
  std::atomic<bool> closing = false;
  std::atomic<bool> toldRefusal = false;

  std::mutex mutex;
  std::set<const tcp::Stream*> streams;  // to interrupt as the relay closes

  // Last, so that its threads end before the rest goes.
  ThreadGroup connections;
  std::jthread acceptor;

  State(Upstream upstream_, const logging::Logger& logger_)
      : upstream(std::move(upstream_)), logger(logger_) {}

  bool track(const tcp::Stream& stream) {
    std::lock_guard lock(mutex);
    if (closing) return false;
    streams.insert(&stream);
    return true;
  }

  void untrack(const tcp::Stream& stream) {
    std::lock_guard lock(mutex);
    streams.erase(&stream);
  }

  void accept() {
    while (!closing) {
      Descriptor accepted;
      try {
        accepted = listener.accept(wake.read_end);
      } catch (const std::system_error& error) {
        // Out of descriptors, say: a pause lets some close.
        logger.Warn("the socks5 relay cannot accept", {{"error", json::Value(error.what())}});
        if (wake.read_end.wait_readable(ACCEPT_PAUSE)) return;
        continue;
      }
      if (!accepted) return;
      try {
        connections.start([this, socket = std::make_shared<Descriptor>(std::move(accepted))] {
          serve(tcp::Stream(std::move(*socket)));
        });
      } catch (const std::system_error& error) {
        logger.Warn("the socks5 relay cannot serve a connection",
                    {{"error", json::Value(error.what())}});
      }
    }
  }

  void serve(tcp::Stream client) {
    if (!track(client)) return;
    try {
      relay(client);
    } catch (const std::exception& error) {
      // The browser sees the connection fail, and its page load with it.
      if (!closing)
        logger.Debug("a socks5 relay connection failed", {{"error", json::Value(error.what())}});
    }
    untrack(client);
  }

  void relay(const tcp::Stream& client) {
    const std::string greeting = receiveExactly(client, 2);
    if (greeting[0] != VERSION) throw ProtocolError("not a socks5 client");
    const std::string methods = receiveExactly(client, byteOf(greeting, 1));
    if (methods.find(NO_LOGIN) == std::string::npos) {
      client.send(std::string{VERSION, NO_ACCEPTABLE_METHOD}, HANDSHAKE_TIME);
      return;
    }
    client.send(std::string{VERSION, NO_LOGIN}, HANDSHAKE_TIME);

    const std::string request = receiveExactly(client, 3);
    if (request[0] != VERSION) throw ProtocolError("not a socks5 request");
    if (request[1] != CONNECT) {
      client.send(failure(COMMAND_NOT_SUPPORTED), HANDSHAKE_TIME);
      return;
    }
    std::string address;
    try {
      address = receiveAddress(client);
    } catch (const ProtocolError&) {
      client.send(failure(ADDRESS_NOT_SUPPORTED), HANDSHAKE_TIME);
      throw;
    }

    std::optional<tcp::Stream> server;
    try {
      // The relay's end does not wait for an upstream that is slow to answer.
      server.emplace(
          tcp::Stream::connect(upstream.host, upstream.port, HANDSHAKE_TIME, wake.read_end));
    } catch (const std::exception&) {
      client.send(failure(GENERAL_FAILURE), HANDSHAKE_TIME);
      throw;
    }
    if (!track(*server)) return;
    const ScopeExit forget([&] { untrack(*server); });
    std::string reply;
    try {
      reply = open(*server, address);
    } catch (const std::exception&) {
      client.send(failure(GENERAL_FAILURE), HANDSHAKE_TIME);
      throw;
    }
    client.send(reply, HANDSHAKE_TIME);
    if (reply[1] == 0) client.exchange_with(*server, wake.read_end, STALLED_PEER_TIME);
  }

  // Logs in to the upstream and asks it to connect to `address`; gives its reply.
  std::string open(const tcp::Stream& server, const std::string& address) {
    server.send(std::string{VERSION, 1, USER_PASSWORD}, HANDSHAKE_TIME);
    const std::string chosen = receiveExactly(server, 2);
    if (chosen[0] != VERSION || chosen[1] != USER_PASSWORD) {
      throw UpstreamRefused("the socks5 proxy does not take a user name and password");
    }
    std::string login{LOGIN_VERSION, static_cast<char>(upstream.user.size())};
    login += upstream.user;
    login += static_cast<char>(upstream.password.size());
    login += upstream.password;
    server.send(login, HANDSHAKE_TIME);
    if (receiveExactly(server, 2)[1] != 0) {
      if (!toldRefusal.exchange(true)) {
        logger.Error("the socks5 proxy refused its user name and password",
                     {{"proxy", json::Value(fmt::format("{}:{}", upstream.host, upstream.port))}});
      }
      throw UpstreamRefused("the socks5 proxy refused its user name and password");
    }
    server.send(std::string{VERSION, CONNECT, 0} + address, HANDSHAKE_TIME);
    const std::string head = receiveExactly(server, 3);
    if (head[0] != VERSION) throw ProtocolError("not a socks5 reply");
    return head + receiveAddress(server);
  }

  void close() {
    {
      std::lock_guard lock(mutex);
      closing = true;
      for (const tcp::Stream* stream : streams) stream->interrupt();
    }
    const char byte = 0;
    [[maybe_unused]] const auto written = ::write(wake.write_end.get(), &byte, 1);
  }
};

Socks5Relay::Socks5Relay(const std::string& upstream, const logging::Logger& logger)
    : state_(std::make_unique<State>(parseUpstream(upstream), logger)) {
  state_->logger.AddSecret(state_->upstream.password);
  state_->acceptor = std::jthread([state = state_.get()] { state->accept(); });
}

Socks5Relay::~Socks5Relay() {
  state_->close();
  state_->acceptor.join();
  // The ThreadGroup's end waits for the connections, which the interrupts end.
}

std::string Socks5Relay::Address() const {
  return fmt::format("socks5://{}:{}", tcp::LOOPBACK, state_->listener.port());
}

bool IsSendableLogin(const std::string& user, const std::string& password) {
  const auto fits = [](const std::string& text) {
    return !text.empty() && text.size() <= MOST_LOGIN_BYTES;
  };
  return fits(user) && fits(password);
}

bool NeedsRelay(const std::string& proxy) {
  const std::optional<url::Parts> parts = url::split(proxy);
  if (!parts || parts->scheme != "socks5") return false;
  const url::Authority authority = url::split_authority(parts->authority);
  return !authority.user.empty() || !authority.password.empty();
}

}  // namespace qm::trawl::proxy
