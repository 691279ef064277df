/*
 * Checks that jobs survive the trip through EncodeJob and DecodeJob and that bad input is refused.
 * The first two tests encode a job, decode the bytes and compare the fields; the last one passes
 * unsupported jobs, unknown types and hand-written CBOR bytes and expects std::invalid_argument.
 * Fields get values other than zero where possible, because an empty field is not written and its
 * loss would go unnoticed.
 */
#include "engine/postgres/payload.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/listing/emailjob.h"
#include "engine/listing/gmapjob.h"
#include "engine/listing/placejob.h"
#include "engine/listing/searchjob.h"

namespace qm::postgres {
namespace {

using ::testing::HasSubstr;

// A new field of a search or place job needs a value and a check here, or a missing line in the
// encoder or decoder stays hidden.
TEST(Payload, CarriesEverySearchAndPlaceField) {
  auto search = listing::NewGmapJob({.ID = "q-1",
                                     .InputID = "area 7",
                                     .Query = "plumber in Austin",
                                     .MapsURL = "http://127.0.0.1:9",
                                     .LangCode = "de",
                                     .MaxDepth = 3,
                                     .ExtractEmail = true});
  // Two headers, so that their order is compared as well as their content.
  search->Headers = {{"X-One", "1"}, {"X-Two", "2"}};
  search->URLParams = {{"hl", "de"}};
  search->Timeout = 90s;
  search->TakeScreenshot = true;
  search->ExtractExtraReviews = true;
  search->WriterManagedCompletion = true;
  const Payload encoded = EncodeJob(*search);
  EXPECT_EQ(encoded.Type, "search");
  auto decoded = std::dynamic_pointer_cast<listing::GmapJob>(DecodeJob("search", encoded.Bytes));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->ID, "q-1");
  EXPECT_EQ(decoded->URL, search->URL);
  EXPECT_EQ(decoded->Headers, search->Headers);
  EXPECT_EQ(decoded->URLParams, search->URLParams);
  EXPECT_EQ(decoded->Timeout, 90s);
  // Not set above: NewGmapJob gives searches 2, and the record has to carry it.
  EXPECT_EQ(decoded->Priority, 2);
  EXPECT_EQ(decoded->MaxRetries, search->MaxRetries);
  EXPECT_EQ(decoded->MaxRetryDelay, search->MaxRetryDelay);
  EXPECT_EQ(decoded->RetryPolicy, search->RetryPolicy);
  EXPECT_TRUE(decoded->TakeScreenshot);
  EXPECT_EQ(decoded->Query, "plumber in Austin");
  EXPECT_EQ(decoded->InputID, "area 7");
  EXPECT_EQ(decoded->MapsURL, "http://127.0.0.1:9");
  EXPECT_EQ(decoded->MaxDepth, 3);
  EXPECT_EQ(decoded->LangCode, "de");
  EXPECT_TRUE(decoded->ExtractEmail && decoded->ExtractExtraReviews &&
              decoded->WriterManagedCompletion);
  // These are attached by the run, so a decoded job starts with none of them.
  EXPECT_FALSE(decoded->Deduper || decoded->ExitMonitor || decoded->CompletionTracker);

  auto place =
      listing::NewPlaceJob("q-1", "http://127.0.0.1:9/place/1", "area 7", "data:1", true, false);
  auto decodedPlace =
      std::dynamic_pointer_cast<listing::PlaceJob>(DecodeJob("place", EncodeJob(*place).Bytes));
  ASSERT_TRUE(decodedPlace);
  EXPECT_EQ(decodedPlace->ID, place->ID);
  EXPECT_EQ(decodedPlace->ParentID, "q-1");
  EXPECT_EQ(decodedPlace->Priority, 1);
  EXPECT_EQ(decodedPlace->PlaceKey, "data:1");
  EXPECT_TRUE(decodedPlace->ExtractEmail);
  EXPECT_TRUE(decodedPlace->UsageInResults);
}

// Gives the nested parts of a place at least one element, since each has its own reading code in
// entryFromJSON.
TEST(Payload, CarriesTheWholePlaceOfAnEmailJob) {
  auto entry = std::make_shared<listing::Entry>();
  entry->Title = "Acme";
  entry->Longtitude = -97.5;
  entry->OpenHours = {{"Monday", {"8 AM-5 PM"}}};
  // Hours are integers here but text keys in the JSON, so this covers their way there and back.
  entry->PopularTimes = {{"Monday", {{9, 40}, {10, 55}}}};
  entry->About = {{"service", "Service options", {{"Onsite", true}}}};
  entry->UserReviews = {{"Ann", "pic", 5, "Great", {"img1"}, "a week ago"}};
  entry->CompleteAddress.City = "Austin";
  entry->Emails = {"a@acme.test"};
  auto job = listing::NewEmailExtractJob("p-1", entry);
  const Payload encoded = EncodeJob(*job);
  EXPECT_EQ(encoded.Type, "email");
  auto decoded =
      std::dynamic_pointer_cast<listing::EmailExtractJob>(DecodeJob("email", encoded.Bytes));
  ASSERT_TRUE(decoded && decoded->Entry);
  // Priority 0 is left out of the record, so this also checks that an absent number reads as zero.
  EXPECT_EQ(decoded->Priority, 0);
  // Comparing the JSON text covers whatever MarshalJSON writes, the fields not set above included.
  EXPECT_EQ(json::write(decoded->Entry->MarshalJSON(), json::COMPACT),
            json::write(entry->MarshalJSON(), json::COMPACT));
}

TEST(Payload, RefusesOtherJobsAndBadRows) {
  listing::SearchJob fast;
  EXPECT_THAT([&] { EncodeJob(fast); }, ::testing::ThrowsMessage<std::invalid_argument>(
                                            HasSubstr("invalid job type qm::listing::SearchJob")));
  // The bytes are empty as well, but the type is judged first, so the message is the exact one for
  // an unknown type.
  EXPECT_THAT([] { DecodeJob("review", ""); },
              ::testing::ThrowsMessage<std::invalid_argument>("invalid payload type: review"));
  // a1 opens a map of one pair and nothing follows, so the map is still open when the input ends.
  EXPECT_THAT([] { DecodeJob("place", "\xa1"); }, ::testing::ThrowsMessage<std::invalid_argument>(
                                                      HasSubstr("failed to decode place job")));
  // A map that claims 2^62 members: refused without making room for them.
  EXPECT_THROW(FromCBOR(std::string("\xbb\x40\x00\x00\x00\x00\x00\x00\x00", 9)),
               std::invalid_argument);
  // An array that claims 2^32 items in an input of 10 bytes: the count alone gets it refused.
  EXPECT_THROW(FromCBOR(std::string("\x9b\x00\x00\x00\x01\x00\x00\x00\x00\x01", 10)),
               std::invalid_argument);
  // A text of 4294967295 bytes with none of them present; the decoder asks for more data. The
  // bytes hold no zero, so the literal needs no explicit length, unlike the two above.
  EXPECT_THROW(FromCBOR("\x7a\xff\xff\xff\xff"), std::invalid_argument);
  const json::Value nested = json::parse(R"({"a":[1,-2,3.5,true,null,"x",{"b":[]}]})");
  // One value of most JSON kinds, a negative number and an empty array nested in a map among them.
  EXPECT_EQ(FromCBOR(ToCBOR(nested)), nested);
}

}  // namespace
}  // namespace qm::postgres
