#include "trawl/job.h"

#include <gtest/gtest.h>

namespace qm::trawl {
namespace {

struct Plain final : Job {
  ProcessResult Process(const Context&, trawl::Response&) override { return {}; }
};

TEST(Job, AddsItsParametersToTheURLBeforeAnyFragment) {
  struct Case {
    std::string url;
    std::vector<std::pair<std::string, std::string>> params;
    std::string full;
  };
  const std::vector<Case> cases = {
      {"https://maps.test/search", {}, "https://maps.test/search"},
      {"https://maps.test/search",
       {{"q", "a&b c"}, {"hl", "en"}},
       "https://maps.test/search?q=a%26b+c&hl=en"},
      {"https://maps.test/s?x=1", {{"hl", "en"}}, "https://maps.test/s?x=1&hl=en"},
      {"https://maps.test/s#top", {{"hl", "en"}}, "https://maps.test/s?hl=en#top"},
  };
  for (const Case& c : cases) {
    Plain job;
    job.URL = c.url;
    job.URLParams = c.params;
    EXPECT_EQ(job.GetFullURL(), c.full);
  }
}

TEST(Job, CountsA2xxStatusAsSuccessUnlessItsOwnCheckSaysOtherwise) {
  Plain job;
  for (const auto& [status, ok] : std::vector<std::pair<int, bool>>{
           {199, false}, {200, true}, {299, true}, {302, false}, {429, false}}) {
    trawl::Response response;
    response.StatusCode = status;
    EXPECT_EQ(job.CheckResponse(response), ok) << status;
  }
  job.CheckResponseFunc = [](const trawl::Response& response) {
    return response.StatusCode == 404;
  };
  trawl::Response missing;
  missing.StatusCode = 404;
  EXPECT_TRUE(job.CheckResponse(missing));
}

}  // namespace
}  // namespace qm::trawl
