#include "trawl/adapters/fetchers/stealth/stealth.h"

#include <mutex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/error.h"
#include "common/gzip.h"
#include "common/http_client.h"
#include "common/testing/loopback.h"

namespace qm::trawl::stealth {
namespace {

using ::testing::ElementsAreArray;

struct Page final : Job {
  ProcessResult Process(const Context&, trawl::Response&) override { return {}; }
};

TEST(StealthFetcher, SendsFirefoxsHeadersInTheirOrderWithTheJobsOwnInPlace) {
  std::mutex mutex;
  http::Headers seen;
  std::string target;
  test::LoopbackServer server([&](http::Exchange& exchange) {
    {
      std::lock_guard lock(mutex);
      seen = exchange.headers();
      target = exchange.target();
    }
    exchange.respond(200, {{"Content-Encoding", "gzip"}}, gzip("<p>results</p>", 6));
  });
  const std::unique_ptr<Fetcher> fetcher = NewFetcher("firefox", {});
  Page job;
  job.URL = server.url("/search");
  job.URLParams = {{"q", "plumber near me"}, {"hl", "en"}};
  job.Headers = {{"Accept-Language", "de-DE,de;q=0.5"}, {"Referer", "https://example.org/"}};
  const Response response = fetcher->Fetch({}, job);
  ASSERT_FALSE(response.Error) << message_of(response.Error);
  EXPECT_EQ(response.StatusCode, 200);
  EXPECT_EQ(response.Body, "<p>results</p>");

  std::vector<std::string> expected = {"Host"};
  for (const http::Header& header : PresetHeaders("firefox")) expected.push_back(header.name);
  expected.push_back("Referer");
  std::vector<std::string> names;
  std::lock_guard lock(mutex);
  EXPECT_EQ(target, "/search?q=plumber+near+me&hl=en");
  for (const http::Header& header : seen) names.push_back(header.name);
  EXPECT_THAT(names, ElementsAreArray(expected));
  EXPECT_EQ(http::find_header(seen, "Accept-Language"), "de-DE,de;q=0.5");
  EXPECT_EQ(http::find_header(seen, "User-Agent").value().substr(0, 11), "Mozilla/5.0");
  EXPECT_THROW(PresetHeaders("chrome"), std::invalid_argument);
}

TEST(StealthFetcher, ReturnsTransportFailuresAsTheResponsesError) {
  const std::unique_ptr<Fetcher> fetcher = NewFetcher("firefox", {});
  Page job;
  job.URL = "http://127.0.0.1:" + std::to_string(test::free_port()) + "/";
  const Response response = fetcher->Fetch({}, job);
  EXPECT_TRUE(caused_by<http::TransportError>(response.Error));
}

}  // namespace
}  // namespace qm::trawl::stealth
