#include "app/server/planning/job_creation.h"

#include <algorithm>
#include <thread>

#include <fmt/format.h>
#include <gmock/gmock.h>

#include "app/server/core/helpers.h"
#include "app/server/planning/area_plan.h"
#include "app/server/planning/test_app.h"
#include "common/files.h"

namespace qm::planning {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::VariantWith;

SearchRequest request(std::vector<std::string> regions, std::string country = "US") {
  SearchRequest req;
  req.niche = "Plumber";
  req.key = "plumber";
  req.country = std::move(country);
  req.regions = std::move(regions);
  return req;
}

TEST(CheckSearch, RefusesWhatCannotMakeAJobInOrder) {
  SearchRequest nameless = request({});
  nameless.niche = "";
  SearchRequest both = request({"TX"});
  both.website = both.no_website = true;
  const std::vector<std::tuple<SearchRequest, bool, std::optional<Refusal>>> cases = {
      {nameless, false, Refusal{400, "Type what you're looking for, e.g. kitchen remodeler."}},
      {request({}), true, Refusal{400, "Pick at least one state on the map."}},
      {request({}, "CA"), true, Refusal{400, "Pick at least one province on the map."}},
      {request({}, "GB"), true, Refusal{400, "Pick at least one region on the map."}},
      {request({}, "AU"), true, Refusal{400, "Pick at least one state on the map."}},
      {both, false, Refusal{400, "'Website' and 'No website' can't be combined."}},
      {request({"TX"}), false,
       Refusal{400,
               "The search engine file is missing. Reinstall Quillmoor or update it in "
               "Settings → Updates."}},
      {request({"TX"}), true, std::nullopt},
  };
  for (const auto& [req, engine, refusal] : cases) {
    EXPECT_EQ(check_search(req, engine), refusal) << req.country << req.regions.size();
  }
}

TEST(CheckPlan, RefusesNothingLeftAndTooManyAreas) {
  EXPECT_EQ(check_plan("Plumber", 0),
            (Refusal{400,
                     "Everything in this selection is already scraped for 'Plumber'. Turn "
                     "on 'Re-scrape' to search it again."}));
  EXPECT_EQ(check_plan("Plumber", 45000), std::nullopt);
  EXPECT_EQ(check_plan("Plumber", 45001), (Refusal{400, "Too many areas (45001). Max 45000."}));
}

TEST(SameRegions, ComparesSetsOfCodes) {
  const std::vector<std::string> tx_oh = {"TX", "OH"};
  const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
      {R"(["OH", "TX"])", true},        {R"(["TX","OH","TX"])", true}, {R"(["TX"])", false},
      {R"(["TX", "OH", "CA"])", false}, {"not json", false},           {R"({"TX": 1})", false},
  };
  for (const auto& [stored, same] : cases) EXPECT_EQ(same_regions(stored, tx_oh), same) << *stored;
  EXPECT_TRUE(same_regions(std::nullopt, {}));
  EXPECT_TRUE(same_regions("", {}));
  EXPECT_FALSE(same_regions(std::nullopt, tx_oh));
}

class CreateJob : public ::testing::Test {
 protected:
  explicit CreateJob(std::string_view areas = test::AREAS) : served(areas) {
    std::filesystem::create_directories(served.app.scraper.parent_path());
    files::replace(served.app.scraper, "");
  }

  Created created(const SearchRequest& req) {
    const auto outcome = create_job(served.app, req);
    EXPECT_THAT(outcome, VariantWith<Created>(::testing::_));
    return std::holds_alternative<Created>(outcome) ? std::get<Created>(outcome) : Created{-1, -1};
  }

  sqlite::Row job(std::int64_t id) {
    sqlite::Connection con = served.db();
    return *con.first("SELECT * FROM jobs WHERE id=?", id);
  }

  test::TestApp served;
};

TEST_F(CreateJob, QueuesTheJobWithItsPlanFileAndValidationList) {
  served.cover("plumber", "US", "TX", "u1", 2);
  SearchRequest req = request({"TX", "OH"});
  req.amount = 50;
  req.email = true;
  req.include = "pipes";
  {
    sqlite::Connection con = served.db();
    con.execute(
        "INSERT INTO folders (id, name, niche_key, created_at) VALUES "
        "(7, 'b', 'plumber', ''), (3, 'a', 'plumber', ''), (1, 'c', 'roofer', '')");
    con.commit();
  }
  const Created made = created(req);
  EXPECT_EQ(made.areas, 3);
  const sqlite::Row row = job(made.id);
  const json::Object stored = row.to_json();
  const json::Object expected{
      {"niche", "Plumber"},     {"niche_key", "plumber"},
      {"country", "US"},        {"regions", R"(["TX","OH"])"},
      {"queries_total", 3},     {"depth", 6},
      {"concurrency", 4},       {"include_kw", "pipes"},
      {"exclude_kw", ""},       {"no_website", 0},
      {"f_phone", 1},           {"f_website", 0},
      {"f_email", 1},           {"want_email", 1},
      {"rescrape", 0},          {"target_leads", 50},
      {"scope", "Texas, Ohio"}, {"status", "queued"},
      {"mode", "areas"},        {"folder_id", 3},
      {"validate", 1},          {"skip_unrelated", 1},
      {"raw_rows", 0},          {"stop_reason", ""},
  };
  for (const auto& [name, value] : expected) EXPECT_EQ(stored.at(name), value) << name;
  EXPECT_TRUE(core::parse_ts(row["created_at"].view()));
  EXPECT_FALSE(row["est_leads"].is_null());
  EXPECT_FALSE(row["est_seconds"].is_null());

  const json::Value plan =
      json::parse(files::read(core::job_dir(served.app, made.id) / "areas.json"));
  EXPECT_EQ(plan, json::parse(R"([["u2", "Dallas", "75201", 1, 80.0, "TX"],
      ["u3", "Waco", "76701", 4, 50.0, "TX"], ["u5", "Akron", "44301", 3, 10.0, "OH"]])"));

  sqlite::Connection con = served.db();
  const sqlite::Row list = *con.first("SELECT * FROM validations WHERE job_id=?", made.id);
  EXPECT_EQ(list["kind"].text(), "list");
  EXPECT_EQ(list["name"].text(), "Plumber · Texas, Ohio");
  EXPECT_EQ(list["country"].text(), "US");
  EXPECT_TRUE(list["finished_at"].is_null());
}

TEST_F(CreateJob, StoresNoTargetNoFolderAndNoListWhenNotAsked) {
  SearchRequest req = request({"OH"});
  req.validate = false;
  req.niche = "pool  cleaning";
  const Created made = created(req);
  EXPECT_TRUE(job(made.id)["target_leads"].is_null());
  EXPECT_TRUE(job(made.id)["folder_id"].is_null());
  sqlite::Connection con = served.db();
  EXPECT_EQ(con.scalar("SELECT COUNT(*) FROM validations").integer(), 0);
}

TEST_F(CreateJob, RefusesTheSameSearchWhileItWaitsOrRuns) {
  const Created first = created(request({"TX", "OH"}));
  const auto again = create_job(served.app, request({"OH", "TX", "OH"}));
  EXPECT_EQ(std::get<Refusal>(again), (Refusal{409, "This search is already in your queue (list #" +
                                                        std::to_string(first.id) + ")."}));
  created(request({"TX"}));
  created(request({"TX", "OH", "CA"}));
  created(request({"ON", "QC"}, "CA"));
  for (const char* status : {"done", "failed", "cancelled", "interrupted"}) {
    sqlite::Connection con = served.db();
    con.execute("UPDATE jobs SET status=? WHERE niche_key='plumber' AND regions='[\"TX\",\"OH\"]'",
                status);
    con.commit();
    EXPECT_EQ(create_job(served.app, request({"TX", "OH"})).index(), 0U) << status;
    con.execute("DELETE FROM jobs WHERE status='queued' AND regions='[\"TX\",\"OH\"]'");
    con.commit();
  }
  sqlite::Connection con = served.db();
  con.execute("UPDATE jobs SET status='running', regions='broken' WHERE id=?", first.id);
  con.commit();
  created(request({"TX", "OH"}));
}

TEST_F(CreateJob, LetsOnlyOneOfTwoEqualSearchesAtOnceThrough) {
  std::vector<std::variant<Created, Refusal>> outcomes(2, Refusal{});
  {
    std::jthread first([&] { outcomes[0] = create_job(served.app, request({"TX"})); });
    std::jthread second([&] { outcomes[1] = create_job(served.app, request({"TX"})); });
  }
  EXPECT_EQ(
      std::ranges::count_if(
          outcomes, [](const auto& outcome) { return std::holds_alternative<Created>(outcome); }),
      1);
  sqlite::Connection con = served.db();
  EXPECT_EQ(con.scalar("SELECT COUNT(*) FROM jobs").integer(), 1);
}

TEST_F(CreateJob, RefusesACoveredSelectionUnlessRescraping) {
  served.cover("plumber", "US", "OH", "u5", 3);
  SearchRequest req = request({"OH"});
  EXPECT_THAT(std::get<Refusal>(create_job(served.app, req)).message,
              HasSubstr("already scraped for 'Plumber'"));
  req.rescrape = true;
  EXPECT_EQ(created(req).areas, 1);
}

TEST_F(CreateJob, LeavesNoJobWhenItsFolderCannotBeMade) {
  std::filesystem::remove(served.app.jobs_dir);
  files::replace(served.app.jobs_dir, "not a folder");
  EXPECT_THROW(create_job(served.app, request({"TX"})), std::filesystem::filesystem_error);
  sqlite::Connection con = served.db();
  EXPECT_EQ(con.scalar("SELECT COUNT(*) FROM jobs").integer(), 0);
  EXPECT_EQ(con.scalar("SELECT COUNT(*) FROM validations").integer(), 0);
  std::filesystem::remove(served.app.jobs_dir);
  EXPECT_EQ(created(request({"TX"})).areas, 3);  // and the lock was given back
}

TEST_F(CreateJob, RefusesWithoutTheEngine) {
  std::filesystem::remove(served.app.scraper);
  EXPECT_EQ(std::get<Refusal>(create_job(served.app, request({"TX"}))).status, 400);
}

std::string areas_of(std::size_t count) {
  std::string areas;
  for (std::size_t i = 0; i < count; ++i) {
    areas += (i == 0 ? "" : ",") + fmt::format(R"(["z{}", "P", "1", 1, 1])", i);
  }
  return R"({"US": {"TX": {"name": "Texas", "codes": 1, "areas": [)" + areas +
         R"(]}, "OH": {"name": "Ohio", "codes": 1, "areas": [["o", "P", "1", 1, 1]]}},
          "CA": {}, "GB": {}, "AU": {}})";
}

class CreateLargeJob : public CreateJob {
 protected:
  CreateLargeJob() : CreateJob(areas_of(MAX_AREAS_PER_JOB)) {}
};

TEST_F(CreateLargeJob, TakesUpTo45000AreasAndPreviewsMoreAsTooMany) {
  EXPECT_EQ(preview(served.app, request({"TX"})).at("too_many"), false);
  EXPECT_EQ(preview(served.app, request({"TX", "OH"})).at("too_many"), true);
  EXPECT_EQ(std::get<Refusal>(create_job(served.app, request({"TX", "OH"}))),
            (Refusal{400, "Too many areas (45001). Max 45000."}));
  EXPECT_EQ(created(request({"TX"})).areas, 45000);
}

}  // namespace
}  // namespace qm::planning
