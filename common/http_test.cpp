#include <array>
#include <thread>

#include <fmt/core.h>
#include <gmock/gmock.h>

#include "common/digest.h"
#include "common/event.h"
#include "common/gzip.h"
#include "common/http_client.h"
#include "common/http_server.h"
#include "common/socket.h"
#include "common/testing/loopback.h"

namespace qm::http {
namespace {

using ::testing::AllOf;
using ::testing::EndsWith;
using ::testing::Not;
using ::testing::StartsWith;

constexpr std::size_t BODY_LIMIT = 1'000'000;

void echo(Exchange& exchange) {
  try {
    exchange.respond(200, {{"X-Seen", exchange.method() + " " + exchange.target() + "\r\nEvil: 1"}},
                     exchange.read_body(BODY_LIMIT));
  } catch (const BodyTooLarge&) {
    exchange.refuse(413);
  } catch (const MalformedBody&) {
    exchange.respond(400, {}, "bad body");
  }
}

// A launcher looks at a run of ports from one base: the tests that start one claim the whole run.
// Every port of it is free, and claimed against the test processes beside this one, which
// claim a port by listening on its twin 10,000 above.
TEST(Loopback, ARunOfPortsIsFreeAndClaimedWhole) {
  constexpr int RUN = 10;
  const int first = test::free_ports(RUN);
  for (int port = first; port < first + RUN; ++port) {
    EXPECT_NO_THROW(tcp::Listener(tcp::LOOPBACK, port)) << port;
    EXPECT_THROW(tcp::Listener(tcp::LOOPBACK, port + 10'000), std::system_error) << port;
  }
  for (int i = 0; i < 20; ++i) {
    const int port = test::free_port();
    EXPECT_TRUE(port < first || port >= first + RUN) << port;
  }
}

TEST(Http, CarriesARequestAndItsAnswer) {
  const test::LoopbackServer server(echo);
  const std::string body(BODY_LIMIT, 'x');
  const Response response = send({.method = "PUT", .url = server.url("/a?b"), .body = body});
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, body);
  EXPECT_EQ(find_header(response.headers, "x-seen"), "PUT /a?bEvil: 1");
}

TEST(Http, ARefusalReachesAClientThatIsStillSending) {
  const test::LoopbackServer server(echo);
  const std::string body(20 * BODY_LIMIT, 'x');
  EXPECT_EQ(send({.method = "POST", .url = server.url(), .body = body}).status, 413);
}

TEST(Http, AnswersOddRequestsBesideIdleConnections) {
  const test::LoopbackServer server(echo);
  std::vector<tcp::Stream> idle;
  for (int i = 0; i < 50; ++i)
    idle.push_back(tcp::Stream::connect(tcp::LOOPBACK, server.port(), 60s));

  const std::string post = "POST / HTTP/1.1\r\n";
  const struct {
    std::string request;
    std::string status;
    std::string ending;
  } cases[] = {
      {"\x16\x03\x01 nonsense", "400", "Bad Request\n"},
      {"GET /" + std::string(70'000, 'a'), "431", "\n"},
      {post + "content-length: -1\r\n\r\n", "400", "bad body"},
      {post + "Content-Length: abc\r\nHost: x\r\n\r\n", "400", "bad body"},
      {post + "Content-Length: 99999999999999999999999\r\n\r\n", "413", "\n"},
      {post + "Content-Length: 10\r\n\r\nshort", "200", "\r\n\r\nshort"},
      {post + "Transfer-Encoding: chunked\r\n\r\n1\r\na\r\n2\r\nbc\r\n0\r\n\r\n", "200", "\nabc"},
      {post + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", "400", "bad body"},
  };
  for (const auto& [request, status, ending] : cases) {
    EXPECT_THAT(test::raw_exchange(server.port(), request),
                AllOf(StartsWith("HTTP/1.0 " + status), EndsWith(ending)))
        << request.substr(0, 60);
  }
}

TEST(Http, FollowsRedirectsToTheWebOnly) {
  const test::LoopbackServer server([](Exchange& exchange) {
    if (exchange.target() == "/end") {
      return exchange.respond(200, {{"Content-Encoding", "gzip"}}, gzip("abc", 6));
    }
    exchange.respond(
        302, {{"Location", exchange.target() == "/file" ? "file:///etc/hosts" : "/end"}}, "moved");
  });
  Digest received(Digest::Kind::sha1);
  const Response response =
      send({.url = server.url("/start"), .decompress = true, .sink = [&](std::string_view bytes) {
              received.add(bytes);
            }});
  EXPECT_EQ(response.url, server.url("/end"));
  EXPECT_EQ(received.finish(), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_THROW(send({.url = server.url("/file")}), TransportError);
}

TEST(Http, ACutOrOversizedAnswerIsAnError) {
  const test::LoopbackServer server([](Exchange& exchange) {
    exchange.respond(200, {{"Content-Length", exchange.target() == "/cut" ? "99" : "5"}}, "12345");
  });
  EXPECT_THROW(send({.url = server.url("/cut")}), TransportError);
  EXPECT_THROW(send({.url = server.url(), .max_body_size = 4}), TransportError);
}

TEST(Http, AStalledRequestEndsByTimeOutOrCancellation) {
  Event release;
  CancelScope scope;
  const test::LoopbackServer server([&](Exchange& exchange) {
    if (exchange.target() == "/cancel") scope.cancel();
    release.wait();
  });
  EXPECT_THROW(send({.url = server.url(), .idle_timeout = 20ms}), TimeoutError);
  EXPECT_THROW(send({.url = server.url("/cancel"), .idle_timeout = 1h}, scope.context()), Canceled);
  // An answer that stalls after its status line broke off: the server had the request.
  const test::LoopbackServer stalling([&](Exchange& exchange) {
    exchange.respond(200, {{"Content-Length", "99"}}, "12345");
    release.wait();
  });
  EXPECT_THROW(send({.url = stalling.url(), .idle_timeout = 20ms}), BrokenAnswer);
  release.set();
}

// A server of its own limits on a free port, for as long as it exists.
struct LimitedServer {
  explicit LimitedServer(const Limits& limits, Server::Handler handler = echo)
      : server(tcp::LOOPBACK, 0, "test", limits),
        thread([this, serve = std::move(handler)] { server.serve(serve, running.context()); }) {}
  ~LimitedServer() { running.cancel(); }

  Server server;
  CancelScope running;
  std::jthread thread;
};

// What the server sends on a connection that sends `bytes` and then falls silent.
std::string answerToSilence(int port, std::string_view bytes) {
  const tcp::Stream stream = tcp::Stream::connect(tcp::LOOPBACK, port, 60s);
  stream.send(bytes, 60s);
  std::string answer;
  std::array<char, 4096> buffer{};
  for (std::string_view piece; !(piece = stream.receive(buffer, 60s)).empty();) answer += piece;
  return answer;
}

TEST(Http, KeepsToTheHeadSizeAndTheDeadlinesItIsGiven) {
  const LimitedServer limited({.head = 200ms, .request = 400ms, .head_size = 1 << 20});
  const int port = limited.server.port();
  std::string fields;
  for (int i = 0; i < 16; ++i)
    fields += fmt::format("X-Field-{}: {}\r\n", i, std::string(60'000, 'a'));
  EXPECT_THAT(test::raw_exchange(port, "GET / HTTP/1.1\r\n" + fields + "\r\n"),
              StartsWith("HTTP/1.0 200"));
  EXPECT_THAT(test::raw_exchange(port, "GET / HTTP/1.1\r\n" + fields + fields + "\r\n"),
              StartsWith("HTTP/1.0 431"));
  EXPECT_THAT(
      test::raw_exchange(port, "GET / HTTP/1.1\r\nX: " + std::string(70'000, 'a') + "\r\n\r\n"),
      StartsWith("HTTP/1.0 431"));

  // Without the deadlines, each of these would hold its connection for a minute.
  const Instant start = std::chrono::steady_clock::now();
  EXPECT_EQ(answerToSilence(port, "GET / HTTP/1.1\r\nHost"), "");
  EXPECT_THAT(answerToSilence(port, "POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\nshort"),
              StartsWith("HTTP/1.0 500"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
}

TEST(Http, ShutdownLetsRequestsFinishForAWhileThenCutsThem) {
  Event started;
  Event release;
  const auto handler = [&](Exchange& exchange) {
    started.set();
    if (exchange.target() == "/slow") release.wait_for(60s);
    echo(exchange);
  };
  {
    LimitedServer limited({}, handler);
    std::string answer;
    std::jthread client(
        [&] { answer = test::raw_exchange(limited.server.port(), "GET /slow HTTP/1.1\r\n\r\n"); });
    started.wait();
    limited.running.cancel();
    limited.thread.join();
    std::jthread releaser([&] { release.set(); });
    EXPECT_TRUE(limited.server.shutdown(60s));
    client.join();
    EXPECT_THAT(answer, StartsWith("HTTP/1.0 200"));
  }
  started.clear();
  {
    // Its body never comes, so only the cut ends it.
    LimitedServer limited({}, handler);
    std::string answer = "unset";
    std::jthread client([&] {
      try {
        answer =
            answerToSilence(limited.server.port(), "POST / HTTP/1.1\r\nContent-Length: 9\r\n\r\n");
      } catch (const std::system_error&) {
        answer = "cut";
      }
    });
    started.wait();
    limited.running.cancel();
    limited.thread.join();
    EXPECT_FALSE(limited.server.shutdown(100ms));
    client.join();
    EXPECT_THAT(answer, Not(StartsWith("HTTP/1.0 200")));
  }
}

}  // namespace
}  // namespace qm::http
