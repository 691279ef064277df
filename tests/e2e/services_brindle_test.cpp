// A file run whose places go to Brindle instead of a results file.
#include <gtest/gtest.h>

#include "common/json.h"
#include "common/text.h"
#include "tests/e2e/engine_harness.h"
#include "tests/standins/brindle/brindle_service.h"
#include "tests/standins/maps/maps_standin.h"
#include "trawl/adapters/browsers/playwright/testing/environment.h"

namespace qm::test {
namespace {

TEST(BrindleExport, SendsEveryPlaceOfAFileRunAsALead) {
  trawl::playwright::testing::BrowserEnvironment browser;
  MapsStandIn maps{{"--feed-delay-ms", "40"}};
  standin::BrindleService brindle;
  // The one save, at the run's end, is told to wait longer than a stopped run may: a run that
  // ends by itself waits as long as the service asks.
  brindle.script({{429, "", {{"Retry-After", "16"}}}});
  EngineFolder folder{maps.url()};
  folder.write("queries.txt",
               "plumber in Springfield ~at=0 ~count=7 #!# A1\nroofer in Ogdenville ~one #!# A2\n");
  const std::vector<std::string> arguments{"-input", "queries.txt", "-depth",           "5",
                                           "-c",     "2",           "-brindle-api-key", "test-key"};
  EXPECT_EQ(folder.run(arguments, 240s, {{"BRINDLE_URL", brindle.url()}}), process::ExitStatus{})
      << folder.log();
  const std::vector<json::Object> leads = brindle.leads();
  EXPECT_EQ(leads.size(), 8u) << folder.log();
  for (const json::Object& lead : leads) {
    EXPECT_EQ(lead.at("source"), json::Value("google_maps"));
    EXPECT_FALSE(json::to_text(lead.at("name")).empty());
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "raw.csv"));
  EXPECT_FALSE(text::contains(folder.log(), "test-key")) << "the key stays out of the log";

  // -resume cannot go with it: invalid settings, refused with status 2.
  std::vector<std::string> resumed = arguments;
  resumed.insert(resumed.end(), {"-resume", "-results", "raw.csv"});
  EXPECT_EQ(folder.run(resumed, 60s, {{"BRINDLE_URL", brindle.url()}}).code, 2);
  EXPECT_TRUE(text::contains(folder.log(), "-resume does not support Brindle output"))
      << folder.log();

  // Without the service's address nothing is scraped that could not be sent.
  EXPECT_EQ(folder.run(arguments, 60s, {{"BRINDLE_URL", std::nullopt}}).code, 2);
  EXPECT_TRUE(text::contains(folder.log(), "-brindle-api-key needs BRINDLE_URL")) << folder.log();
}

}  // namespace
}  // namespace qm::test
