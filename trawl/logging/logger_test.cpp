#include "trawl/logging/logger.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/testing/clocks.h"

namespace qm::trawl::logging {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(Logger, WritesOneJsonObjectALineWithTheLoggersFieldsFirst) {
  std::string out;
  test::FakeClock clock(WallTime{} + std::chrono::seconds(1767000000));
  const Logger logger([&](std::string_view line) { out += line; }, Level::Info, clock);
  const Logger job =
      logger.With({{"component", json::Value("trawl")}, {"jobid", json::Value("7")}});
  job.Error("error while processing job", {{"jobid", json::Value("8")}, {"n", json::Value(3)}});
  logger.Debug("not shown");
  logger.Info("plain \"quoted\"\nline");
  EXPECT_EQ(
      out,
      R"({"level":"error","time":"2025-12-29T09:20:00Z","message":"error while processing job","component":"trawl","jobid":"8","n":3})"
      "\n"
      R"({"level":"info","time":"2025-12-29T09:20:00Z","message":"plain \"quoted\"\nline"})"
      "\n");
}

TEST(Logger, ShowsNoSecretsAndNoPasswordsOfURLs) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const std::vector<std::string> secrets = {"key-123", "pa\"ss"};
  const std::vector<Case> cases = {
      {"proxy http://user:s3cret@10.0.0.1:8080 failed",
       "proxy http://user:***@10.0.0.1:8080 failed"},
      {"socks5://u:p%40ss@host:1080/x and https://a:b@c/",
       "socks5://u:***@host:1080/x and https://a:***@c/"},
      {"http://user@host/ has no password", "http://user@host/ has no password"},
      {"http://host/path?x=a:b@c", "http://host/path?x=a:b@c"},
      {"the key is key-123, twice key-123", "the key is ***, twice ***"},
      {"quoted pa\"ss", "quoted ***"},
      {"escaped pa\\\"ss", "escaped ***"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Redact(c.text, secrets), c.shown) << c.text;
  }

  std::string out;
  const Logger logger([&](std::string_view line) { out += line; }, Level::Debug);
  logger.AddSecret("pa\"ss");
  logger.With({{"proxy", json::Value("http://me:pa\"ss@proxy:3128")}}).Warn("retrying");
  EXPECT_THAT(out, Not(HasSubstr("pa")));
  EXPECT_THAT(out, HasSubstr(R"("proxy":"http://me:***@proxy:3128")"));
}

}  // namespace
}  // namespace qm::trawl::logging
