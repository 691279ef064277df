// What clients send that they should not: the server answers it and goes on serving.
#include <array>
#include <csignal>

#include <gmock/gmock.h>

#include "common/socket.h"
#include "common/testing/clocks.h"
#include "common/testing/loopback.h"
#include "tests/e2e/running_app.h"

namespace qm::e2e {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Drives a running server over loopback with input that no proper client sends, and checks that it
// still answers afterwards. Each test gets its own machine and server process, started while the
// fixture is built; SetUp holds the test body back until that server responds. The tests mostly
// write raw bytes, since an HTTP client would refuse to form such requests, and match the start of
// the reply's text. The last test replaces the server with one from a modified bundle to see what
// its child processes inherit.
class BadInput : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::eventually([&] { return machine.answers(); })) << files::read(machine.log());
  }

  // Ends with its own line break, so more headers can follow directly; the caller adds the blank
  // line that closes the head.
  std::string host() const { return "Host: 127.0.0.1:" + std::to_string(machine.port()) + "\r\n"; }

  // The length is counted from the body's bytes, so broken text arrives whole and it is the JSON
  // reader, not the framing, that is tested.
  std::string post(std::string_view body) {
    return test::raw_exchange(machine.port(),
                              "POST /api/settings HTTP/1.1\r\n" + host() +
                                  "X-Requested-With: tarn-leads\r\nContent-Length: " +
                                  std::to_string(body.size()) + "\r\n\r\n" + std::string(body));
  }

  // Declared before the process that is started from it: members are destroyed in reverse, so the
  // child goes first.
  Machine machine;
  std::unique_ptr<process::Child> app = machine.serve();
};

TEST_F(BadInput, MalformedRequestsAreRefused) {
  // The first text needs its explicit length of 11, as it holds zero bytes and would otherwise end
  // after four.
  for (const std::string& request :
       {std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11), std::string("GET\r\n\r\n"),
        std::string("GET / HTTP/9.9\r\n\r\n"), "GET / HTTP/1.1\r\n" + host() + "Bad header\r\n\r\n",
        "GET / HTTP/1.1\r\n" + host() + "X: " + std::string(100'000, 'a') + "\r\n\r\n",
        "POST /api/settings HTTP/1.1\r\n" + host() +
            "Content-Length: 5\r\nContent-Length: 6\r\n\r\n{}"}) {
    // Any 4xx status passes; which one depends on the fault.
    EXPECT_THAT(test::raw_exchange(machine.port(), request), StartsWith("HTTP/1.0 4"))
        << request.substr(0, 40);
  }
  EXPECT_TRUE(machine.answers());
}

TEST_F(BadInput, IdleConnectionsStarveNobody) {
  // Keeps this side of all 200 connections open until the test ends; every second one has sent
  // half a request line.
  std::vector<tcp::Stream> idle;
  for (int connection = 0; connection < 200; ++connection) {
    idle.push_back(tcp::Stream::connect(tcp::LOOPBACK, machine.port(), 10s));
    if (connection % 2 == 0) idle.back().send("GET /api/about HT", 10s);
  }
  const http::Response about =
      http::send({.url = "http://127.0.0.1:" + std::to_string(machine.port()) + "/api/about",
                  .total_timeout = 10s});
  EXPECT_EQ(about.status, 200);
}

TEST_F(BadInput, ClientsThatLeaveMidAnswerHarmNoOne) {
  for (int client = 0; client < 30; ++client) {
    // Goes out of scope at the end of each round, after at most 100 bytes of the answer were read.
    const tcp::Stream stream = tcp::Stream::connect(tcp::LOOPBACK, machine.port(), 10s);
    stream.send("GET /data/us_map.json HTTP/1.0\r\n" + host() + "\r\n", 10s);
    std::array<char, 100> some{};
    EXPECT_FALSE(stream.receive(some, 10s).empty());
  }
  EXPECT_TRUE(machine.answers());
}

TEST_F(BadInput, JsonBodiesAreReadStrictly) {
  // Valid texts, each as a member's value.
  for (const char* value :
       {"[]", "{}", "-0", "1E400", "-1e-400", "123456789012345678901234567890", "\"\\u0000\"",
        "\"\\uD834\\uDD1E\"", "\"€𝄞\"", " [ null , true , false ] ", "{\"a\":{\"a\":[1]},\"a\":2}",
        "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"}) {
    // Only acceptance is checked, not the value read: numbers beyond a double's range and repeated
    // names must pass too.
    EXPECT_THAT(post("{\"v\": " + std::string(value) + "}"), StartsWith("HTTP/1.0 200")) << value;
  }
  // Not JSON, or not an object.
  for (const std::string& text : std::vector<std::string>{" ",
                                                          "{",
                                                          "}",
                                                          "[1,]",
                                                          "{\"a\":1,}",
                                                          "{\"a\" 1}",
                                                          "{'a':1}",
                                                          "{\"a\":01}",
                                                          "{\"a\":.5}",
                                                          "{\"a\":NaN}",
                                                          "{\"a\":tru}",
                                                          "{\"a\":\"\t\"}",
                                                          "{\"a\":\"\\x\"}",
                                                          "{\"a\":1}x",
                                                          "{\"a\":\"\xff\"}",
                                                          "\xef\xbb\xbf{}",
                                                          "\"text\"",
                                                          "1",
                                                          "null",
                                                          "[]",
                                                          std::string(100'000, '['),
                                                          "{\"a\":" + std::string(100'000, '{')}) {
    // The 100,000 open brackets would exhaust the stack of a parser that recursed without a limit.
    EXPECT_THAT(post(text),
                AllOf(StartsWith("HTTP/1.0 400"), HasSubstr(R"({"error": "bad json"})")))
        << text.substr(0, 20);
  }
  EXPECT_TRUE(machine.answers());
}

TEST_F(BadInput, AChildInheritsNeitherTheSocketNorBlockedSignals) {
  // A bundle of its own, whose developer rebuild script reports what it inherited; `exec` shows
  // the signal state as the shell received it.
  app.reset();
  const BundleCopy bundle;
  // Blocked and ignored signals survive `exec`, so grep's own status shows what the shell was
  // given.
  files::replace(bundle.contents() / "build_scraper.sh",
                 "for fd in /proc/$$/fd/*; do echo \"fd $(readlink \"$fd\")\"; done\n"
                 "echo \"KD_DATA=$KD_DATA\"\necho \"PATH=$PATH\"\n"
                 "exec grep -E '^Sig(Blk|Ign)' /proc/self/status\n");
  app = machine.serve(bundle.program());
  ASSERT_TRUE(test::eventually([&] { return machine.answers(); })) << files::read(machine.log());
  ASSERT_EQ(machine.post("/api/scraper/update", "").body, R"({"started": true})");
  json::Value status;
  // The last reply polled stays in `status` for the checks below.
  ASSERT_TRUE(test::eventually([&] {
    status = json::parse(machine.get("/api/scraper/status").body);
    return !status.at("running").as_bool();
  }));
  const std::string output = json::to_text(status.at("output"));
  EXPECT_EQ(status.at("ok"), true) << output;
  // A socket's descriptor link reads "socket:[number]", so one inherited descriptor is enough to
  // fail this.
  EXPECT_THAT(output, Not(HasSubstr("socket:"))) << output;
  // And it finds the number data in the home, and the system's commands by name.
  EXPECT_THAT(output, HasSubstr("KD_DATA=" + (machine.home() / "data").string() + "\n"));
  EXPECT_THAT(output, HasSubstr(":/usr/bin:/bin:/usr/sbin:/sbin\n"));
  EXPECT_THAT(output, HasSubstr("SigBlk:\t0000000000000000")) << output;
  // Of the ignored, only the standard signals count; the C library keeps its own beyond them.
  const std::size_t ignored = output.find("SigIgn:\t");
  // Without a match, adding 8 to npos would wrap round to 7 and parse unrelated text.
  ASSERT_NE(ignored, std::string::npos);
  // The label is 8 characters long and the mask 16 hex digits, where signal n is bit n-1. The
  // constant keeps bits 0 to 30, signals 1 to 31: an ignored SIGPIPE (13) would leave 0x1000 and
  // fail, while signal 32 is dropped.
  EXPECT_EQ(std::stoull(output.substr(ignored + 8, 16), nullptr, 16) & 0x7fff'ffffULL, 0) << output;
}

}  // namespace
}  // namespace qm::e2e
