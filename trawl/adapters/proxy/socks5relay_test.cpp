#include "trawl/adapters/proxy/socks5relay.h"

#include <fstream>
#include <mutex>
#include <optional>
#include <vector>

#include <fmt/core.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "common/descriptor.h"
#include "common/number.h"
#include "common/socket.h"
#include "common/testing/clocks.h"
#include "common/testing/loopback.h"
#include "common/text.h"
#include "common/url.h"
#include "tests/standins/socks5/socks5_proxy.h"

namespace qm::trawl::proxy {
namespace {

const std::string PASSWORD = "pa55:w@rd";

struct Log {
  logging::Logger logger{[this](std::string_view line) {
                           std::lock_guard lock(mutex);
                           text += line;
                         },
                         logging::Level::Debug};
  std::mutex mutex;
  std::string text;

  std::string read() {
    std::lock_guard lock(mutex);
    return text;
  }
};

std::string upstreamOf(const standin::Socks5Proxy& proxy, const std::string& password) {
  return "socks5://lead:" + url::escape(password) + "@127.0.0.1:" + std::to_string(proxy.port());
}

int portOf(const Socks5Relay& relay) {
  return static_cast<int>(
      number::parse_integer(url::split_authority(url::split(relay.Address())->authority).port)
          .value());
}

std::string receive(const tcp::Stream& stream, std::size_t size) {
  std::string bytes;
  std::vector<char> buffer(size);
  while (bytes.size() < size) {
    const std::string_view piece = stream.receive({buffer.data(), size - bytes.size()}, 10s);
    if (piece.empty()) break;
    bytes += piece;
  }
  return bytes;
}

// As Chromium asks: no login, the host by name. Gives the reply's code.
int connectByName(const tcp::Stream& client, const std::string& host, int port) {
  client.send(std::string{5, 1, 0}, 10s);
  EXPECT_EQ(receive(client, 2), (std::string{5, 0}));
  std::string request{5, 1, 0, 3, static_cast<char>(host.size())};
  request += host;
  request += static_cast<char>(port >> 8);
  request += static_cast<char>(port & 0xff);
  client.send(request, 10s);
  const std::string reply = receive(client, 10);
  return reply.size() == 10 ? reply[1] : -1;
}

std::string readAll(const tcp::Stream& stream) {
  std::string all;
  std::vector<char> buffer(4096);
  for (std::string_view piece; !(piece = stream.receive(buffer, 10s)).empty();) all += piece;
  return all;
}

TEST(Socks5Relay, OpensEachConnectionThroughTheUpstreamsLoginWithTheNameUnresolved) {
  test::LoopbackServer site{[](http::Exchange& exchange) {
    exchange.respond(
        200, {},
        "the site, as " + std::string(http::find_header(exchange.headers(), "Host").value_or("")));
  }};
  standin::Socks5Proxy upstream("lead", PASSWORD, site.port());
  Log log;
  std::string address;
  {
    Socks5Relay relay(upstreamOf(upstream, PASSWORD), log.logger);
    address = relay.Address();
    EXPECT_TRUE(address.starts_with("socks5://127.0.0.1:")) << address;
    for (int i = 0; i < 3; ++i) {
      const tcp::Stream client = tcp::Stream::connect(tcp::LOOPBACK, portOf(relay), 10s);
      ASSERT_EQ(connectByName(client, "maps.test", 80), 0);
      client.send("GET / HTTP/1.1\r\nHost: maps.test\r\nConnection: close\r\n\r\n", 10s);
      EXPECT_TRUE(text::contains(readAll(client), "the site, as maps.test"));
    }
    // A client that wants to log in itself is not one that the relay serves.
    const tcp::Stream other = tcp::Stream::connect(tcp::LOOPBACK, portOf(relay), 10s);
    other.send(std::string{5, 1, 2}, 10s);
    EXPECT_EQ(receive(other, 2), (std::string{5, char(0xff)}));
  }
  EXPECT_EQ(upstream.destinations(), std::vector<std::string>(3, "maps.test:80"));
  EXPECT_EQ(upstream.refused(), 0);
  EXPECT_FALSE(text::contains(log.read(), PASSWORD)) << log.read();
  EXPECT_FALSE(text::contains(address, "lead"));
}

TEST(Socks5Relay, AnUpstreamThatRefusesTheLoginFailsTheConnectionAndSaysSoOnce) {
  standin::Socks5Proxy upstream("lead", PASSWORD, test::free_port());
  Log log;
  Socks5Relay relay(upstreamOf(upstream, "wrong-" + PASSWORD), log.logger);
  for (int i = 0; i < 2; ++i) {
    const tcp::Stream client = tcp::Stream::connect(tcp::LOOPBACK, portOf(relay), 10s);
    EXPECT_EQ(connectByName(client, "maps.test", 80), 1);
  }
  EXPECT_EQ(upstream.refused(), 2);
  const std::string said = log.read();
  const std::size_t first = said.find(R"("level":"error")");
  EXPECT_TRUE(text::contains(said, "the socks5 proxy refused its user name and password")) << said;
  EXPECT_NE(first, std::string::npos) << said;
  EXPECT_EQ(said.find(R"("level":"error")", first + 1), std::string::npos) << said;
  EXPECT_FALSE(text::contains(log.read(), PASSWORD)) << log.read();
}

// A loopback port whose one-place accept queue is full, so that a further connection to it waits
// for the SYN it never answers, as to a proxy that is down behind a firewall.
struct Unanswering {
  Descriptor socket{::socket(AF_INET, SOCK_STREAM, 0)};
  int port = 0;
  std::optional<tcp::Stream> queued;

  Unanswering() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    EXPECT_EQ(::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), size), 0);
    EXPECT_EQ(::listen(socket.get(), 0), 0);
    ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
    queued.emplace(tcp::Stream::connect(tcp::LOOPBACK, port, 10s));
  }

  // Whether a connection to it waits for its SYN's answer, where the system shows that.
  bool waitedFor() const {
    std::ifstream table("/proc/net/tcp");
    if (!table) return true;
    const std::string remote = fmt::format("0100007F:{:04X} 02", port);
    for (std::string line; std::getline(table, line);) {
      if (text::contains(line, remote)) return true;
    }
    return false;
  }
};

// The engine stops its relays as a run ends, a signal's end too, which the app follows with a kill
// 10 s later: a connection still opening to the upstream must not hold the relay's end up.
TEST(Socks5Relay, EndsAtOnceWhileAConnectionWaitsForTheUpstream) {
  Unanswering upstream;
  Log log;
  std::optional<Socks5Relay> relay;
  relay.emplace("socks5://lead:pw@127.0.0.1:" + std::to_string(upstream.port), log.logger);
  const tcp::Stream client = tcp::Stream::connect(tcp::LOOPBACK, portOf(*relay), 10s);
  client.send(std::string{5, 1, 0}, 10s);
  ASSERT_EQ(receive(client, 2), (std::string{5, 0}));
  client.send(std::string{5, 1, 0, 3, 9} + "maps.test" + std::string{0, 80}, 10s);
  ASSERT_TRUE(test::eventually([&] { return upstream.waitedFor(); }, 10s));
  const Instant start = std::chrono::steady_clock::now();
  relay.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST(Socks5Relay, RefusesAnUpstreamWhoseLoginCannotBeSent) {
  Log log;
  for (const std::string& upstream :
       {std::string("socks5://127.0.0.1:1080"), std::string("socks5://:pw@127.0.0.1:1080"),
        "socks5://" + std::string(256, 'u') + ":pw@127.0.0.1:1080",
        std::string("http://lead:pw@127.0.0.1:1080")}) {
    EXPECT_THROW(Socks5Relay(upstream, log.logger), std::invalid_argument) << upstream;
  }
}

}  // namespace
}  // namespace qm::trawl::proxy
