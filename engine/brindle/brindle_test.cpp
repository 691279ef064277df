#include "engine/brindle/brindle.h"

#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/env.h"
#include "common/error.h"
#include "common/testing/clocks.h"
#include "tests/standins/brindle/brindle_service.h"

namespace qm::brindlewriter {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Not a listing::Entry, so the writer's dynamic_cast gives null and the result counts as no place.
struct NoPlace final : trawl::ResultData {};

std::shared_ptr<listing::Entry> place(const std::string& title) {
  auto entry = std::make_shared<listing::Entry>();
  entry->Title = title;
  // The skip message is expected to name this input id.
  entry->ID = "area-1";
  return entry;
}

// A writer over the stand-in, run on a thread of its own as the framework runs it.
class Export {
 public:
  // The writer keeps time on `clock`, and its client waits in real time, or both on `timeKeeper`.
  explicit Export(standin::BrindleService& service, const std::string& key = "test-key",
                  Clock* timeKeeper = nullptr)
      : writer_(timeKeeper ? New(key,
                                 {brindle::WithBaseURL(service.baseURL()),
                                  brindle::WithClock(*timeKeeper)},
                                 *timeKeeper)
                           : New(key, {brindle::WithBaseURL(service.baseURL())}, clock)),
        thread_([this] {
          // An exception that left the thread's function would end the whole test program, so it
          // is kept for finish and cancel to return.
          try {
            writer_->Run(running.context(), results_);
          } catch (const std::exception&) {
            error_ = std::current_exception();
          }
        }) {}
  ~Export() {
    results_.close();
    running.cancel();
  }

  void send(trawl::DataPtr data) { results_.send({nullptr, std::move(data)}); }
  // Returns once the writer has dealt with every place sent before: it takes this empty result
  // only then, and passes it over without looking at the clock.
  void settle() { results_.send({nullptr, nullptr}); }
  // Closes the stream and gives the writer's error, if any.
  std::exception_ptr finish() {
    results_.close();
    // error_ is written on the writer's thread and has no lock; it may be read only after this
    // join.
    thread_.join();
    return error_;
  }
  std::exception_ptr cancel() {
    running.cancel();
    thread_.join();
    return error_;
  }

  // Declared before writer_, which keeps a reference to it.
  test::FakeClock clock;
  CancelScope running;

 private:
  std::shared_ptr<trawl::ResultWriter> writer_;
  trawl::ResultStream results_;
  std::exception_ptr error_;
  // Declared last, because the thread starts at once and uses the writer, the stream and error_.
  std::thread thread_;
};

TEST(BrindleExport, SendsFullBatchesAndTheRestAtTheEnd) {
  standin::BrindleService service;
  Export run(service);
  for (int i = 0; i < 230; ++i) run.send(place("place " + std::to_string(i)));
  EXPECT_FALSE(run.finish());
  // Two batches filled by count, and the remaining 30 sent when the stream closes.
  EXPECT_THAT(service.batchSizes(), ElementsAre(100, 100, 30));
  EXPECT_EQ(service.leads().size(), 230u);
}

TEST(BrindleExport, SendsATrickleOncePerMinuteAndStillFillsBatchesLater) {
  standin::BrindleService service;
  Export run(service);
  run.send(place("first"));
  // The writer must have looked at the clock for this place before it moves. Otherwise "first"
  // could be seen at 61 seconds and saved alone, giving batches of 1, 100 and 1.
  run.settle();
  run.clock.advance(61s);
  run.send(place("a minute later"));
  // Exactly one full batch after the save by time, so nothing is left for the close.
  for (int i = 0; i < 100; ++i) run.send(place("quick " + std::to_string(i)));
  EXPECT_FALSE(run.finish());
  EXPECT_THAT(service.batchSizes(), ElementsAre(2, 100));
}

TEST(BrindleExport, SavesTheBatchInHandWhenTheRunIsCancelled) {
  standin::BrindleService service;
  Export run(service);
  for (int i = 0; i < 3; ++i) run.send(place("held " + std::to_string(i)));
  const std::exception_ptr error = run.cancel();
  // The save succeeded, so the run ends with its own cancellation. The batch got through because
  // it is saved under a context that outlives the run's.
  EXPECT_TRUE(caused_by<Canceled>(error));
  EXPECT_EQ(service.leads().size(), 3u);
}

TEST(BrindleExport, GivesTheLastSaveOfAStoppedRunTheTimeOfItsRetries) {
  // Two answers that ask for 20 seconds each: 40 seconds and more of the client's own waits.
  standin::BrindleService service;
  // The third attempt finds no scripted answer left and succeeds, which makes three requests and
  // one lead.
  service.script({{429, "", {{"Retry-After", "20"}}}, {429, "", {{"Retry-After", "20"}}}});
  test::FastClock fast(100);
  // The client's waits and the deadline both count on this clock, so the 40 seconds are measured
  // against the 90 that the last save may take.
  Export run(service, "test-key", &fast);
  run.send(place("held"));
  // Makes sure that the place is in the batch before the run is cancelled.
  run.settle();
  EXPECT_TRUE(caused_by<Canceled>(run.cancel()));
  EXPECT_EQ(service.leads().size(), 1u);
  EXPECT_EQ(service.requests().size(), 3u);
}

TEST(BrindleExport, CountsTheLeadsThatAStoppedRunCouldNotSend) {
  standin::BrindleService service;
  // One answer is enough, since a refused key is not tried again.
  service.script({{401, R"({"code":"unauthorized","message":"invalid API key"})", {}}});
  ::testing::internal::CaptureStdout();
  Export run(service);
  run.send(place("a"));
  run.send(place("b"));
  run.settle();
  const std::exception_ptr error = run.cancel();
  // Read after cancel has joined the thread, when the writer can print nothing more.
  const std::string printed = ::testing::internal::GetCapturedStdout();
  // When the last save fails, its error takes the place of the cancellation.
  EXPECT_TRUE(brindle::IsError(error, brindle::ErrUnauthorized)) << message_of(error);
  EXPECT_THAT(printed, HasSubstr("could not send the last 2 leads: failed to bulk create leads"));
}

TEST(BrindleExport, SavesTheBatchBeforeStoppingAtAResultThatIsNoPlace) {
  standin::BrindleService service;
  Export run(service);
  run.send(place("kept"));
  run.send(std::make_shared<NoPlace>());
  // The stream gave one place and then something else: the place is saved first, and then the
  // writer throws.
  EXPECT_EQ(message_of(run.finish()), "invalid data type");
  ASSERT_EQ(service.leads().size(), 1u);
}

TEST(BrindleExport, SkipsPlacesWithoutATitleAndPrintsRefusedLeads) {
  standin::BrindleService service;
  service.refuseName("refused");
  ::testing::internal::CaptureStdout();
  Export run(service);
  run.send(place("good"));
  run.send(place(""));
  run.send(place("refused"));
  run.send(place("refused"));
  // Refused leads are printed but are no error of the writer.
  EXPECT_FALSE(run.finish());
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_THAT(printed, HasSubstr("skipping a place without a title (input id \"area-1\""));
  // The untitled place takes no position in the batch: "good" is 0 and the two refused ones are 1
  // and 2.
  EXPECT_THAT(printed, HasSubstr("failed to create lead at index 1: name is refused\n"
                                 "failed to create lead at index 2: name is refused\n"));
  EXPECT_EQ(service.leads().size(), 1u);
}

TEST(BrindleExport, EndsWithARecognisableErrorWhenTheKeyIsRefused) {
  standin::BrindleService service;
  Export run(service, "wrong-key");
  run.send(place("never sent"));
  // The save at the close of the stream throws straight out of the writer, without the report that
  // a stopped run prints.
  const std::exception_ptr error = run.finish();
  EXPECT_THAT(message_of(error), HasSubstr("failed to bulk create leads: brindle: unauthorized"));
  EXPECT_TRUE(brindle::IsError(error, brindle::ErrUnauthorized));
}

TEST(BrindleExport, NeedsAKey) {
  // A key in the environment of the test run would otherwise be used instead of the empty one.
  env::unset("BRINDLE_API_KEY");
  // The inner catch checks the message and throws again, so that the outer check sees the type.
  EXPECT_THROW(
      {
        try {
          New("");
        } catch (const std::invalid_argument& error) {
          EXPECT_STREQ(error.what(),
                       "BRINDLE_API_KEY environment variable or apiKey parameter not set");
          throw;
        }
      },
      std::invalid_argument);
}

TEST(BrindleExport, TurnsAPlaceIntoALead) {
  listing::Entry entry;
  entry.Title = "Acme";
  // One coordinate at zero is still a position, so both are expected in the lead.
  entry.Latitude = 0;
  entry.Longtitude = 12.5;
  entry.Emails = {"a@acme.test", "b@acme.test", "c@acme.test"};
  entry.Address = "1 Main St, Springfield";
  entry.Link = "https://maps.test/place/acme";
  entry.Owner.Name = "Ann";
  entry.Categories = {"Plumber", "Heating"};
  entry.ReviewRating = 0;
  entry.ReviewCount = 12;
  brindle::Lead lead = convertToLead(&entry);
  EXPECT_EQ(lead.Latitude, 0.0);
  EXPECT_EQ(lead.Longitude, 12.5);
  EXPECT_EQ(lead.Email, "a@acme.test");
  EXPECT_FALSE(lead.Rating);
  EXPECT_EQ(lead.ReviewCount, 12);
  EXPECT_THAT(lead.Tags, ElementsAre("Plumber", "Heating"));
  std::vector<std::string> names;
  for (const brindle::Attribute& attribute : lead.Attributes) names.push_back(attribute.Name);
  // In the order in which convertToLead adds them; the fields left empty here give no entry.
  EXPECT_THAT(names,
              ElementsAre("google_maps_link", "full_address", "owner_name", "additional_emails"));
  EXPECT_EQ(json::write(lead.Attributes.back().Value, json::COMPACT),
            R"(["b@acme.test","c@acme.test"])");

  // Now both coordinates are zero, and a street takes the place of the full address.
  entry.Longtitude = 0;
  entry.CompleteAddress.Street = "1 Main St";
  lead = convertToLead(&entry);
  EXPECT_FALSE(lead.Latitude);
  EXPECT_FALSE(lead.Longitude);
  EXPECT_EQ(lead.Address, "1 Main St");
  EXPECT_EQ(lead.Attributes.at(1).Name, "owner_name");  // no full_address beside a street

  EXPECT_THROW(convertToLead(nullptr), std::invalid_argument);
}

}  // namespace
}  // namespace qm::brindlewriter
