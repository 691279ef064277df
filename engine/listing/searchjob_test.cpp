#include "engine/listing/searchjob.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "common/testing/clocks.h"

namespace qm::listing {
namespace {

TEST(SearchReply, ReadsTheLinkedPlacesWithinTheRadius) {
  // One place near the centre (twice, once escaped as in a script), one 30 km away.
  const std::string body =
      R"(<script>{"a":"\/maps\/place\/Near\/data=!1s0x1:0x2!3d39.70!4d-105.00"}</script>
    <a href="https://maps.example/maps/place/Near/data=!1s0x1:0x2!3d39.70!4d-105.00?hl=en"></a>
    <a href="/maps/place/Far/data=!1s0x3:0x4!3d39.97!4d-105.00"></a>)";
  const GeoPoint center{39.70, -105.01};
  const std::vector<Entry> near = PlacesOfSearchReply(body, "https://maps.example", center, 5000);
  ASSERT_EQ(near.size(), 1u);
  EXPECT_EQ(near[0].Title, "Near");
  EXPECT_EQ(near[0].Cid, "2");
  EXPECT_TRUE(near[0].Link.starts_with("https://maps.example/maps/place/Near"));
  const std::vector<Entry> all = PlacesOfSearchReply(body, "https://maps.example", center, 0);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1].Link, "https://maps.example/maps/place/Far/data=!1s0x3:0x4!3d39.97!4d-105.00");
}

TEST(SearchReply, TellsNoResultsFromAReplyItCannotRead) {
  EXPECT_TRUE(PlacesOfSearchReply("<div>Google Maps can't find x</div>", "", {}, 0).empty());
  EXPECT_THROW(
      PlacesOfSearchReply("<html>Our systems have detected unusual traffic</html>", "", {}, 0),
      std::runtime_error);
  EXPECT_THROW(PlacesOfSearchReply("", "", {}, 0), std::runtime_error);
}

// Saving the resume state is the last step that can fail a search's attempt; its retry must find
// the same places, and the completion monitor must not wait for places of the failed attempt.
TEST(SearchJob, AnAttemptThatFailsToRecordItsEndLeavesNoTraceForItsRetry) {
  struct FailingOnce final : CompletionTracker {
    int calls = 0;
    void SearchFinished(const std::string&, const std::vector<std::string>&) override {
      if (++calls == 1) throw std::runtime_error("No space left on device");
    }
    void PlaceFailed(const std::string&) override {}
  };
  auto job = NewSearchJob({.ID = "q1", .MapsURL = "https://maps.example", .RadiusMeters = 0});
  auto tracker = std::make_shared<FailingOnce>();
  auto monitor = std::make_shared<exiter::Monitor>();
  job->Deduper = std::make_shared<deduper::Hashmap>();
  job->ExitMonitor = monitor;
  job->CompletionTracker = tracker;
  std::atomic<bool> ended = false;
  monitor->SetSeedCount(1);
  monitor->SetCancelFunc([&] { ended = true; });
  trawl::Response reply;
  reply.StatusCode = 200;
  reply.Body =
      R"(<a href="/maps/place/A/data=!1s0x1:0x2"></a><a href="/maps/place/B/data=!1s0x3:0x4"></a>)";
  EXPECT_THROW(job->Process({}, reply), std::runtime_error);
  const trawl::ProcessResult retried = job->Process({}, reply);
  const auto* places = dynamic_cast<const trawl::RecordList*>(retried.Data.get());
  ASSERT_NE(places, nullptr);
  EXPECT_EQ(places->Records.size(), 2u);
  monitor->IncrPlacesCompleted(2);
  CancelScope watching;
  std::jthread watcher([&] { monitor->Run(watching.context()); });
  EXPECT_TRUE(test::eventually([&] { return ended.load(); }, 10s));
  watching.cancel();
}

TEST(SearchReply, MeasuresDistancesOnTheSphere) {
  EXPECT_NEAR(DistanceMeters({0, 0}, {0, 1}), 111'195, 1);
  EXPECT_NEAR(DistanceMeters({51.5, -0.12}, {48.85, 2.35}), 343'000, 2'000);
}

}  // namespace
}  // namespace qm::listing
