#include "brindle/client.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/error.h"
#include "common/http_client.h"
#include "common/testing/clocks.h"
#include "tests/standins/brindle/brindle_service.h"

namespace qm::brindle {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Reply = standin::BrindleService::Reply;

// Fills the two fields that Create and BulkCreate insist on, so a test spoils just one of them to
// reach a given check: named("") fails on the name, a cleared Source on the source.
Lead named(const std::string& name) {
  Lead lead;
  lead.Name = name;
  lead.Source = "google_maps";
  return lead;
}

// GoogleTest builds a new fixture for each test, so leads, scripted replies, logged requests and
// recorded waits never carry over. Expectations such as the ID "lead-1" or exact request counts
// depend on that.
class BrindleClient : public ::testing::Test {
 protected:
  // Keeps the default number of attempts, 3, which the retry tests count on. The settings hold a
  // pointer to the fixture's clock, so a client must not outlive the fixture.
  Client client(const std::string& key = "test-key") {
    return New(key, {WithBaseURL(service.baseURL()), WithClock(clock)});
  }

  standin::BrindleService service;
  test::FakeClock clock;
};

// A call that throws nothing yields a fixed text that matches no expected message, so a missing
// exception fails the comparison instead of passing unnoticed.
std::string thrownText(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "(nothing thrown)";
}

TEST_F(BrindleClient, RefusesBadArgumentsWithoutARequest) {
  const Client brindle = client();
  // One more than the 100 that are allowed, each valid in itself, so only the count can be
  // refused.
  std::vector<Lead> tooMany(101, named("x"));
  // Only the middle lead is bad: the message has to name index 1, which shows that the index
  // counts from zero and that the first lead was passed over.
  std::vector<Lead> secondUnnamed{named("a"), named(""), named("c")};
  std::vector<Lead> noSource{named("a")};
  noSource[0].Source.clear();
  const std::vector<std::pair<std::function<void()>, std::string>> cases = {
      {[&] { brindle.Get({}, ""); }, "brindle: id is required"},
      {[&] { brindle.Update({}, "", UpdateLeadInput{}); }, "brindle: id is required"},
      {[&] { brindle.Update({}, "lead-1", std::nullopt); }, "brindle: input is required"},
      {[&] { brindle.Delete({}, ""); }, "brindle: id is required"},
      {[&] { brindle.Create({}, named("")); }, "brindle: name is required"},
      {[&] { brindle.Create({}, noSource[0]); }, "brindle: source is required"},
      {[&] { brindle.CreateNote({}, "", "hi"); }, "brindle: leadID is required"},
      {[&] { brindle.CreateNote({}, "lead-1", ""); }, "brindle: content is required"},
      {[&] { brindle.ListNotes({}, ""); }, "brindle: leadID is required"},
      {[&] { brindle.UpdateNote({}, "", "hi"); }, "brindle: noteID is required"},
      {[&] { brindle.DeleteNote({}, ""); }, "brindle: noteID is required"},
      {[&] { brindle.BulkCreate({}, {}); }, "brindle: leads is required"},
      {[&] { brindle.BulkCreate({}, tooMany); }, "brindle: maximum 100 leads allowed"},
      {[&] { brindle.BulkCreate({}, secondUnnamed); },
       "brindle: lead at index 1: name is required"},
      {[&] { brindle.BulkCreate({}, noSource); }, "brindle: lead at index 0: source is required"},
  };
  for (const auto& [call, message] : cases) EXPECT_EQ(thrownText(call), message);
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(BrindleClient, KeepsLeadsAndNotesWithTheKeyOnEveryRequest) {
  const Client brindle = client();
  Lead lead = named("Acme Plumbing");
  // Zero is a real coordinate. It has to come back as 0.0, not vanish as if no latitude had been
  // set.
  lead.Latitude = 0.0;
  lead.Longitude = 12.5;
  lead.Tags = {"plumber"};
  lead.Attributes = {{"status", AttributeText, "open"}};
  const Lead created = brindle.Create({}, lead);
  EXPECT_EQ(created.ID, "lead-1");
  EXPECT_EQ(created.Latitude, 0.0);
  EXPECT_TRUE(created.CreatedAt.Time.has_value());
  EXPECT_EQ(created.Attributes.at(0).Value, json::Value("open"));

  UpdateLeadInput change;
  change.Phone = "+15550100";
  EXPECT_EQ(brindle.Update({}, created.ID, change).Phone, "+15550100");
  // Read again with a separate request, since the answer to Update alone would not show that the
  // change was kept.
  EXPECT_EQ(brindle.Get({}, created.ID).Phone, "+15550100");

  const Note note = brindle.CreateNote({}, created.ID, "called once");
  EXPECT_EQ(brindle.UpdateNote({}, note.ID, "called twice").Content, "called twice");
  ASSERT_EQ(brindle.ListNotes({}, created.ID).size(), 1u);
  brindle.DeleteNote({}, note.ID);
  EXPECT_TRUE(brindle.ListNotes({}, created.ID).empty());
  brindle.Delete({}, created.ID);

  std::exception_ptr missing;
  try {
    brindle.Get({}, created.ID);
  } catch (const std::exception&) {
    missing = std::current_exception();
  }
  EXPECT_TRUE(IsError(missing, ErrNotFound));
  EXPECT_FALSE(IsError(missing, ErrUnauthorized));

  // The log also holds the GET and DELETE requests and the one answered with 404, so the headers
  // are required even where no body is sent.
  for (const auto& request : service.requests()) {
    EXPECT_EQ(request.apiKey, "test-key") << request.target;
    EXPECT_EQ(http::find_header(request.headers, "Content-Type").value_or(""), "application/json");
    EXPECT_EQ(http::find_header(request.headers, "Accept").value_or(""), "application/json");
  }
}

TEST_F(BrindleClient, WritesOnlyTheCoordinatesThatAreThere) {
  Lead lead = named("No place");
  const std::string bare = json::write(ToJSON(lead), json::COMPACT);
  // An empty id and unset times are still written, as "" and null, whereas unset coordinates leave
  // no key at all.
  EXPECT_EQ(
      bare,
      R"({"id":"","name":"No place","source":"google_maps","created_at":null,"updated_at":null})");
  lead.Latitude = 0.0;
  EXPECT_THAT(json::write(ToJSON(lead), json::COMPACT), HasSubstr(R"("latitude":0)"));
}

TEST_F(BrindleClient, ReadsAndWritesWholeSecondsOnly) {
  const UnixTime time = UnixTimeFromJSON(json::parse("1700000000"));
  EXPECT_EQ(time.Time->time_since_epoch(), std::chrono::seconds(1700000000));
  EXPECT_EQ(ToJSON(time), json::Value(1700000000));
  EXPECT_TRUE(ToJSON(UnixTime{}).is_null());
  EXPECT_FALSE(UnixTimeFromJSON(json::parse("null")).Time);
  EXPECT_THROW(UnixTimeFromJSON(json::parse("1700000000.5")), std::invalid_argument);
  EXPECT_THROW(UnixTimeFromJSON(json::parse("\"1700000000\"")), std::invalid_argument);
  // Milliseconds by mistake, past what the clock holds: refused, not wrapped round.
  EXPECT_THROW(UnixTimeFromJSON(json::parse("1700000000000000")), std::invalid_argument);
  // The bound holds below zero too: counted in nanoseconds this would be about -1.7e24, while a
  // signed 64-bit count ends near -9.2e18.
  EXPECT_THROW(UnixTimeFromJSON(json::parse("-1700000000000000")), std::invalid_argument);
}

TEST_F(BrindleClient, WordsErrorsByTheirCodeOrTheStatus) {
  // The first reply has a code and a message, which are both quoted; the second has an empty body,
  // so the text falls back to the status's own phrase, "Not Found".
  service.script({{404, R"({"code":"lead_missing","message":"no such lead"})", {}}, {404, "", {}}});
  const Client brindle = client();
  EXPECT_EQ(thrownText([&] { brindle.Get({}, "a"); }),
            "brindle: lead_missing: no such lead (status 404)");
  EXPECT_EQ(thrownText([&] { brindle.Get({}, "b"); }), "brindle: Not Found (status 404)");
  EXPECT_EQ(thrownText([&] { client("wrong").Get({}, "c"); }),
            "brindle: unauthorized: invalid API key (status 401)");
  EXPECT_EQ(service.requests().size(), 3u);  // none of these is tried again
}

TEST_F(BrindleClient, TriesServerErrorsThreeTimesWithGrowingWaits) {
  // Only the last reply has a message, so the expected text proves that the error thrown is that
  // of the final attempt.
  service.script({{503, "", {}}, {503, "", {}}, {503, R"({"message":"third"})", {}}});
  const Client brindle = client();
  EXPECT_EQ(thrownText([&] { brindle.Get({}, "a"); }), "brindle: third (status 503)");
  EXPECT_EQ(service.requests().size(), 3u);
  const std::vector<Duration> waits = clock.waits();
  // Three waits for three attempts: the last failure is followed by a back-off as well, before the
  // error is thrown.
  ASSERT_EQ(waits.size(), 3u);
  // The shift gives 1, 2 and 4 seconds, so the waits must fall in [1, 1.5), [2, 2.5) and [4, 4.5).
  for (std::size_t i = 0; i < waits.size(); ++i) {
    EXPECT_GE(waits[i], std::chrono::seconds(1 << i));
    EXPECT_LT(waits[i], std::chrono::seconds(1 << i) + 500ms);
  }
}

TEST_F(BrindleClient, WaitsAsTheServerAsksAndRecoversFromADroppedConnection) {
  // Status 0 makes the service drop the connection without an answer. With the script then used
  // up, the third attempt really creates the lead.
  service.script({{429, "", {{"Retry-After", "5"}}}, {0, "", {}}});
  const Client brindle = client();
  EXPECT_EQ(brindle.Create({}, named("Late")).Name, "Late");
  const std::vector<Duration> waits = clock.waits();
  ASSERT_EQ(waits.size(), 2u);
  // Retry-After replaces the first back-off of 1 second, and the jitter still comes on top: 5 up
  // to 5.5 seconds.
  EXPECT_GE(waits[0], 5s);
  EXPECT_LT(waits[0], 5500ms);
  EXPECT_GE(waits[1], 2s);  // the second attempt's own back-off
  EXPECT_EQ(service.requests().size(), 3u);
}

TEST_F(BrindleClient, TakesAnyBodyOfASuccessThatNeedsNoAnswer) {
  service.script({{200, "OK", {{"Content-Type", "text/plain"}}},
                  {204, "", {}},
                  {200, "<html>done</html>", {}}});
  const Client brindle = client();
  EXPECT_NO_THROW(brindle.Delete({}, "a"));
  EXPECT_NO_THROW(brindle.DeleteNote({}, "n"));
  // An operation that wants a lead still refuses what is no JSON.
  EXPECT_THAT(thrownText([&] { brindle.Get({}, "b"); }), HasSubstr("undecodable"));
  EXPECT_EQ(service.requests().size(), 3u);
}

TEST_F(BrindleClient, DoesNotSendAgainARequestWhoseAnswerBrokeOff) {
  // The service had the request and may have acted on it: a second one could create the leads
  // twice.
  service.script({{200, R"({"total":1,"success":1,"fai)", {}, true}});
  const Client brindle = client();
  EXPECT_THROW(brindle.BulkCreate({}, {named("Once")}), http::BrokenAnswer);
  EXPECT_EQ(service.requests().size(), 1u);
  // No recorded wait means that the retry path was not entered at all, not merely that it gave up
  // early.
  EXPECT_TRUE(clock.waits().empty());
}

TEST_F(BrindleClient, ListsWithAQueryInKeyOrder) {
  const Client brindle = client();
  brindle.List({});
  // Without a field there is nothing to sort by, so the order is left out as well and the target
  // stays bare.
  brindle.List({}, {WithSort("", SortDescending)});
  // The options come in another order than the keys of the expected target. The two filters share
  // a key and keep their own order, and the empty value of the second adds no trailing dot.
  brindle.List(
      {}, {WithSort("name", SortAscending), WithLimit(5), WithCursor("2"),
           WithFilter({"and", "eq", "city", "Austin"}), WithFilter({"or", "null", "phone", ""})});
  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].target, "/api/v1/leads");
  EXPECT_EQ(requests[1].target, "/api/v1/leads");
  EXPECT_EQ(requests[2].target,
            "/api/v1/leads?cursor=2&filter=and.eq.city.Austin&filter=or.null.phone&limit=5"
            "&sort_by=name&sort_order=asc");
}

TEST_F(BrindleClient, WalksEveryPageInOrderAndStopsWhenAsked) {
  const Client brindle = client();
  // Seven leads make pages of 3, 3 and 1 below, so the walk has to follow the cursor twice and end
  // on a short page.
  for (int i = 0; i < 7; ++i) brindle.Create({}, named("lead " + std::to_string(i)));
  std::vector<std::string> names;
  brindle.Iterator({}, {WithLimit(3)}, [&](const Lead* lead, std::exception_ptr error) {
    EXPECT_FALSE(error);
    names.push_back(lead->Name);
    return true;
  });
  EXPECT_EQ(names.size(), 7u);
  EXPECT_EQ(names.back(), "lead 6");

  int taken = 0;
  // Says stop at the fourth lead, the first of the second page; a walk that heeded the answer only
  // between pages would count 6.
  brindle.Iterator({}, {WithLimit(3)},
                   [&](const Lead*, std::exception_ptr) { return ++taken < 4; });
  EXPECT_EQ(taken, 4);

  Streams<Lead> streams = brindle.IteratorChan({}, {WithLimit(2)});
  int received = 0;
  while (streams.Values->receive()) ++received;
  EXPECT_EQ(received, 7);
  // The error stream is closed before the value stream, so once the values have ended this returns
  // at once, empty.
  EXPECT_FALSE(streams.Errors->receive());

  service.script({{400, R"({"message":"bad cursor"})", {}}});
  Streams<Lead> failing = brindle.IteratorChan({});
  // A 400 is not retried, so the one scripted reply is enough to fail the walk on its first page.
  std::optional<std::exception_ptr> error = failing.Errors->receive();
  ASSERT_TRUE(error);
  EXPECT_EQ(message_of(*error), "brindle: bad cursor (status 400)");
  EXPECT_FALSE(failing.Values->receive());
}

TEST_F(BrindleClient, CreatesInBulkAndReportsRefusedLeads) {
  service.refuseName("Refused");
  const Client brindle = client();
  const BulkCreateResult result =
      brindle.BulkCreate({}, {named("A"), named("Refused"), named("C")});
  EXPECT_EQ(result.Total, 3);
  EXPECT_EQ(result.Success, 2);
  EXPECT_EQ(result.Failed, 1);
  ASSERT_EQ(result.Errors.size(), 1u);
  EXPECT_EQ(result.Errors[0].Index, 1);
  // Index is the position in the list that was sent, not in Created: "C" is the second lead
  // created but was third in the input.
  EXPECT_EQ(result.Created.at(1).Index, 2);
  EXPECT_EQ(service.requests().at(0).target, "/api/v1/leads/batch");
}

TEST_F(BrindleClient, StreamsLeadsInBatchesOfAHundredAndFlushesALoneOne) {
  const Client brindle = New("test-key", {WithBaseURL(service.baseURL())});
  // Room for 300 lets the 250 sends finish before anything reads the channel.
  auto leads = std::make_shared<Channel<Lead>>(300);
  for (int i = 0; i < 250; ++i) leads->send(named("lead " + std::to_string(i)));
  leads->close();
  Streams<BulkLeadResult> streams = brindle.BulkCreateFromChan({}, leads);
  int created = 0;
  while (streams.Values->receive()) ++created;
  EXPECT_EQ(created, 250);
  // The first two batches go out because they are full, the last 50 because the input was closed.
  EXPECT_THAT(service.batchSizes(), ElementsAre(100, 100, 50));

  auto slow = std::make_shared<Channel<Lead>>(1);
  Streams<BulkLeadResult> lone = brindle.BulkCreateFromChan({}, slow, {WithFlushTimeout(200ms)});
  // Taken before the send, so the measured span includes the whole flush time, which cannot start
  // before the lead arrives.
  const auto sent = std::chrono::steady_clock::now();
  slow->send(named("alone"));
  ASSERT_TRUE(lone.Values->receive());  // the input is still open
  EXPECT_GE(std::chrono::steady_clock::now() - sent, 200ms);
  slow->close();
  EXPECT_FALSE(lone.Values->receive());

  // Leads that keep coming, each well within the flush time of the one before, are still sent
  // the flush time after the first of their batch.
  auto trickle = std::make_shared<Channel<Lead>>(1);
  Streams<BulkLeadResult> steady =
      brindle.BulkCreateFromChan({}, trickle, {WithFlushTimeout(500ms)});
  std::atomic<bool> closed = false;
  // Declared after the channel and the flag it uses, so it is joined before they are destroyed,
  // even when the assertion below returns early.
  std::jthread feeding([&] {
    for (int i = 0; i < 30; ++i) {
      trickle->send(named("steady " + std::to_string(i)));
      std::this_thread::sleep_for(100ms);
    }
    closed = true;
    trickle->close();
  });
  ASSERT_TRUE(steady.Values->receive());
  // The feeding takes at least 3 seconds and sets the flag before it closes the channel. A timer
  // restarted by each lead, 100 ms apart, would never reach 500 ms, and the first result would
  // come only after the close.
  EXPECT_FALSE(closed);
  // Reads on to the end, as Streams asks of its consumer, so that the task can finish.
  while (steady.Values->receive()) {
  }
}

TEST_F(BrindleClient, ExportsTheBodyAsAStream) {
  const Client brindle = client();
  brindle.Create({}, named("Exported"));
  std::unique_ptr<ExportStream> body = brindle.Export({}, "");
  std::string csv;
  while (std::optional<std::string> piece = body->Read()) csv += *piece;
  body->Close();
  EXPECT_THAT(csv, HasSubstr("\"Exported\""));
  EXPECT_EQ(service.requests().back().target, "/api/v1/leads/export?format=csv");

  // An error status is thrown by Export itself, before there is any stream to read.
  EXPECT_EQ(thrownText([&] { brindle.Export({}, "xml"); }),
            "brindle: bad_format: unknown format xml (status 400)");
}

}  // namespace
}  // namespace qm::brindle
