/*
 * Builds a number database from small made-up reports in a temporary folder and reads the result
 * back. A fixture zips three reports whose record count is chosen exactly, so a build can land
 * right on the minimum or one record below it. The cases then check the stored rows, the region
 * voted for an area code, the progress steps and the sync facts, after a build that succeeds and
 * after builds that fail. The clock is a fake one, so which effective dates lie in the future does
 * not depend on the day of the run.
 */
#include "app/phonetype/build.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "common/files.h"
#include "common/testing/clocks.h"
#include "common/testing/zip.h"

namespace qm::phonetype {
namespace {

using Archives = std::map<std::string, std::string, std::less<>>;

// This report is tab-separated and joins area code and exchange in one column; the two below are
// comma-separated and give them apart.
const char* const US_CODES_HEADER =
    "State\tNPA-NXX\tOCN\tCompany\tRateCenter\tEffectiveDate\tUse\n";
const char* const BLOCKS_HEADER =
    "State,NPA,NXX,X,OCN,Assigned To,Rate Center,Block Effective Date,STATUS\n";
const char* const CA_HEADER = "NPA,CO Code (NXX),Status,Exchange Area,Province,Company,OCN\n";

class BuildTest : public testing::Test {
 protected:
  // The reports of the cases below, filled to `total` records with exchanges of area code 212.
  Archives archives(int total) {
    // The rows set up checks of the first test: 404-235 takes effect in 2099, 670 gets two votes
    // for KS against one for GU, and 958 names no state.
    std::string us_codes = std::string(US_CODES_HEADER) +
                           "GA\t404-234\t1111\tACME TEL\tATLANTA\t01/01/2000\tAS\n"
                           "GA\t404-235\t2222\tACME TEL\tATLANTA\t01/01/2099\tAS\n"
                           "PR\t787-200\t3333\tPR TEL\tSAN JUAN\t\tAS\n"
                           "KS\t670-200\t3333\tKS TEL\tX\t\tAS\n"
                           "KS\t670-201\t3333\tKS TEL\tX\t\tAS\n"
                           "GU\t670-202\t3333\tGU TEL\tX\t\tAS\n"
                           "\t958-200\t3333\tNOWHERE TEL\tX\t\tAS\n";
    // The first row repeats the OCN of an exchange already in effect and has no date of its own,
    // so it adds nothing and is dropped. 404-236 has no exchange record at all, and 817 gets one
    // vote each for TX and OK.
    const std::string blocks = std::string(BLOCKS_HEADER) +
                               "GA,404,234,1,1111,ACME TEL,ATLANTA,,AS\n"
                               "GA,404,234,2,4444,ACME WIRELESS,ATLANTA,,AS\n"
                               "GA,404,234,3,1111,ACME TEL,ATLANTA,01/01/2099,AS\n"
                               "GA,404,235,1,2222,ACME TEL,ATLANTA,,AS\n"
                               "GA,404,236,1,1111,ACME TEL,ATLANTA,,AS\n"
                               "TX,817,200,1,5555,ONE,X,,AS\n"
                               "OK,817,200,2,5555,TWO,X,,AS\n";
    const std::string ca =
        std::string(CA_HEADER) + "204,200,In Service,Winnipeg,MB,Bell Mobility,8065\n";
    // Seven exchanges, six kept blocks and one Canadian row make 14, so archives(100'000) adds
    // 99,986 filler rows. A row added above must be counted here too, or the totals in the tests
    // shift.
    const int stored = 7 + 6 + 1;  // one block of 404-234 is dropped
    for (int i = 0; i < total - stored; ++i) {
      // The exchange runs from 200 to 999 and starts over, so the filler repeats numbers; the
      // expected total shows that repeats still count as records.
      us_codes += fmt::format("NY\t212-{}\t9104\tNY TEL\tNEW YORK\t\tAS\n", 200 + i % 800);
    }
    return {{"us-codes", qm::test::zip("codes.txt", us_codes)},
            {"ca-codes", qm::test::zip("codes.csv", ca)},
            {"us-blocks", qm::test::zip("blocks.csv", blocks)}};
  }

  std::vector<std::string> npas() {
    std::vector<std::string> rows;
    sqlite::Connection connection = store_.connect();
    for (const sqlite::Row& row :
         connection.query("SELECT npa, region, us FROM npas ORDER BY npa")) {
      rows.push_back(fmt::format("{} {} {}", row[0].integer(), row[1].text(), row[2].integer()));
    }
    return rows;
  }

  files::TempDir temp_;
  // Must stay between temp_ and store_: members are initialised in this order and destroyed in
  // reverse, so the store is built from a ready folder and clock and goes before them.
  test::FakeClock clock_{std::chrono::sys_days{std::chrono::year{2026} / 6 / 15} + 12h};
  Store store_{temp_ / "data", clock_};
};

TEST_F(BuildTest, StoresTheRecordsThatLookupsNeed) {
  std::vector<std::pair<int, std::string>> steps;
  const BuildResult result =
      build(store_, archives(100'000),
            [&](int percent, const std::string& step) { steps.emplace_back(percent, step); });
  EXPECT_EQ(result.records, 100'000);
  EXPECT_EQ(steps, (std::vector<std::pair<int, std::string>>{{40, "building us-codes"},
                                                             {55, "building ca-codes"},
                                                             {70, "building us-blocks"},
                                                             {88, "indexing"},
                                                             {100, "done"}}));

  // 404-234-1 has its exchange's carrier and is answered by the exchange record.
  const auto owner = [&](int nxx, char x) {
    const Lookup lookup = store_.block_record(404, nxx, x);
    return lookup.record
               ? lookup.record->company + (lookup.level == Level::block ? "/block" : "/exchange")
               : "none";
  };
  EXPECT_EQ(owner(234, '1'), "ACME TEL/exchange");
  EXPECT_EQ(owner(234, '2'), "ACME WIRELESS/block");
  // Both blocks share the OCN of their exchange and are stored all the same, because a date of
  // 2099 is involved: the block's own for 404-234-3, the exchange's for 404-235-1.
  EXPECT_EQ(
      store_.connect().scalar("SELECT COUNT(*) FROM blocks WHERE nxx=234 AND x='3'").integer(), 1);
  EXPECT_EQ(
      store_.connect().scalar("SELECT COUNT(*) FROM blocks WHERE nxx=235 AND x='1'").integer(), 1);
  EXPECT_EQ(owner(236, '1'), "ACME TEL/block");

  const std::vector<std::string> stored = npas();
  const auto has = [&](const std::string& row) {
    return std::ranges::find(stored, row) != stored.end();
  };
  EXPECT_TRUE(has("212 NY 1"));
  EXPECT_TRUE(has("204 MB 1"));
  EXPECT_TRUE(has("404 GA 1"));
  EXPECT_TRUE(has("787 PR 0"));  // voted, but not covered
  EXPECT_TRUE(has("345 KY 0"));  // no records at all
  EXPECT_TRUE(has("670 KS 1"));  // a covered region won the vote
  EXPECT_TRUE(has("817 TX 1"));  // of equal votes the first seen
  EXPECT_TRUE(has("958  0"));
  // Counts the rows with flag 1, which are 204, 212, 404, 670 and 817; 345, 787 and 958 are stored
  // but left out.
  EXPECT_EQ(result.npas, 5);

  sqlite::Connection connection = store_.connect();
  EXPECT_EQ(meta_get(connection, "source"), SOURCE_TAG);
  EXPECT_EQ(meta_get(connection, "records"), "100000");
  EXPECT_EQ(meta_get(connection, "last_full_sync"), iso(clock_.now()));
  EXPECT_EQ(meta_get(connection, "data_date"), "2026-06-15");
  EXPECT_FALSE(std::filesystem::exists(store_.path().string() + ".build"));
}

TEST_F(BuildTest, TooFewRecordsLeaveTheOldDataAsItWas) {
  // Exactly the minimum passes, so the 99,999 records below fail by a single one.
  build(store_, archives(100'000), {});
  {
    sqlite::Connection connection = store_.connect();
    meta_set(connection, "next_try_at", "2026-06-15T12:15:00");
    meta_set(connection, "last_error", "earlier");
    connection.commit();
  }
  std::vector<int> steps;
  // The inner catch checks the message and throws again, so that EXPECT_THROW still sees the
  // exception and checks its type.
  EXPECT_THROW(
      try {
        build(store_, archives(99'999),
              [&](int percent, const std::string&) { steps.push_back(percent); });
      } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "the number data looks incomplete (99999 records)");
        throw;
      },
      std::runtime_error);
  // No 88 or 100: the records are counted before the indexing step is reported.
  EXPECT_EQ(steps, (std::vector<int>{40, 55, 70}));
  sqlite::Connection connection = store_.connect();
  EXPECT_EQ(connection.scalar("SELECT COUNT(*) FROM blocks").integer(), 100'000);
  EXPECT_EQ(meta_get(connection, "last_error"), "earlier");
  EXPECT_EQ(meta_get(connection, "next_try_at"), "2026-06-15T12:15:00");
  EXPECT_FALSE(std::filesystem::exists(store_.path().string() + ".build"));
}

TEST_F(BuildTest, AReportMissingFromTheArchivesFailsTheBuild) {
  Archives some = archives(100'000);
  some.erase("ca-codes");
  EXPECT_THROW(build(store_, some, {}), std::invalid_argument);
  // The store was never filled, so zero rows show that the failed build left nothing behind.
  EXPECT_EQ(store_.connect().scalar("SELECT COUNT(*) FROM blocks").integer(), 0);
}

}  // namespace
}  // namespace qm::phonetype
