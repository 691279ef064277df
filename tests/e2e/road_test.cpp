// The whole road with the real app, the real engine and Chromium, against the Maps and
// number-data stand-ins: a job from its creation to its export, and the same job under the faults
// of a user's machine, each of which ends with every lead exactly once.
#include <csignal>
#include <cstdint>
#include <set>
#include <thread>
#include <tuple>

#include <fmt/core.h>
#include <gmock/gmock.h>

#include "common/csv.h"
#include "common/sqlite.h"
#include "common/testing/clocks.h"
#include "common/text.h"
#include "tests/e2e/running_app.h"
#include "tests/e2e/small_disk.h"
#include "tests/standins/maps/maps_standin.h"
#include "tests/standins/service/number_service.h"
#include "trawl/adapters/browsers/playwright/testing/environment.h"

namespace qm::e2e {
namespace {

namespace browser = trawl::playwright::testing;
// A lead as the user sees it: the place and its phone.
using Lead = std::tuple<std::string, std::string>;
using Leads = std::multiset<Lead>;

// Plumbers with an e-mail in a province of Canada, `count` of them in each postal area, some
// shared between areas. Prince Edward Island has 7 areas, Newfoundland and Labrador 35.
std::string search(int count, const std::string& province) {
  return fmt::format(
      R"({{"niche": "plumber ~count={}", "country": "CA", "regions": ["{}"], "depth": 1,
          "concurrency": 2, "filters": {{"email": true}}, "validate": true,
          "skip_unrelated": false}})",
      count, province);
}

// One copy of the app on a home of its own, started as a user starts it.
class Quillmoor {
 public:
  Quillmoor(const test::MapsStandIn& maps, const standin::NumberService& numbers)
      : maps_(maps), numbers_(numbers) {}

  void start() {
    app_ = machine_.start({{"QM_SERVE", "1"},
                           {"KD_FAKE_ONLINE", "1"},
                           {"QM_MAPS_URL", maps_.url()},
                           {"QM_SERVICE_URL", numbers_.url()}});
    ASSERT_TRUE(test::eventually([&] { return machine_.answers(); })) << log();
  }

  void kill() {
    app_->signal(SIGKILL);
    app_->wait();
  }

  void stop() {
    app_->signal(SIGTERM);
    EXPECT_EQ(app_->wait_for(60s), process::ExitStatus{}) << log();
  }

  std::int64_t create_job(int count, const std::string& province = "PE") {
    const http::Response created = machine_.post("/api/jobs", search(count, province));
    EXPECT_EQ(created.status, 200) << created.body;
    return json::parse(created.body).at("id").as_int64();
  }

  std::string act(std::int64_t job, const std::string& action) {
    return machine_.post(fmt::format("/api/jobs/{}/{}", job, action), "").body;
  }

  sqlite::Value scalar(const std::string& sql, std::int64_t job) const {
    sqlite::Connection db(machine_.home() / "leads.db", 30s);
    return db.scalar(sql, job);
  }
  std::string column(const std::string& name, std::int64_t job) const {
    return scalar("SELECT " + name + " FROM jobs WHERE id=?", job).text();
  }
  std::string status(std::int64_t job) const { return column("status", job); }

  std::filesystem::path folder(std::int64_t job) const {
    return machine_.home() / "jobs" / std::to_string(job);
  }
  // The rows that the engine has written so far, header aside.
  std::size_t raw_rows(std::int64_t job) const {
    const std::string raw = files::try_read(folder(job) / "raw.csv").value_or("");
    csv::Reader reader(raw);
    csv::Record record;
    std::size_t rows = 0;
    while (reader.next(record)) ++rows;
    return rows ? rows - 1 : 0;
  }

  std::string log(std::int64_t job = 0) const {
    std::string text = files::try_read(machine_.log()).value_or("");
    if (job) {
      text += fmt::format("\n--- job {}: {} / {}: {}\n--- scraper.log\n", job, status(job),
                          column("stop_reason", job), column("error", job));
      text += files::try_read(folder(job) / "scraper.log").value_or("");
    }
    return text;
  }

  // Waits for the job to have run through every area. An engine that finished while its rows
  // could not be imported leaves nothing for the next run but the import.
  void finish(std::int64_t job, Duration timeout = 300s) const {
    ASSERT_TRUE(test::eventually([&] { return status(job) == "done"; }, timeout)) << log(job);
    EXPECT_THAT(column("stop_reason", job), ::testing::AnyOf("complete", "nothing_left"))
        << log(job);
  }

  Leads leads(std::int64_t job) const {
    sqlite::Connection db(machine_.home() / "leads.db", 30s);
    Leads found;
    for (const sqlite::Row& row : db.all("SELECT place_id, phone FROM leads WHERE job_id=?", job))
      found.emplace(row["place_id"].text(), row["phone"].text());
    return found;
  }

  const Machine& machine() const { return machine_; }
  pid_t pid() const { return app_->pid(); }

 private:
  const test::MapsStandIn& maps_;
  const standin::NumberService& numbers_;
  Machine machine_;
  std::unique_ptr<process::Child> app_;
};

class Road : public ::testing::Test {
 protected:
  // The leads of the same search run undisturbed on a home of its own.
  Leads undisturbed(int count, const std::string& province = "PE") {
    Quillmoor other(maps_, numbers_);
    other.start();
    const std::int64_t job = other.create_job(count, province);
    other.finish(job);
    other.stop();
    return other.leads(job);
  }

  // Starts the app on a job of `count` leads and returns it once places are being read: at least
  // 10 rows found and the run still going. Slower pages, so that what the test does next comes
  // while places are still being read.
  std::int64_t job_under_way(int count) {
    maps_.control("render-delay-ms=150");
    app_.start();
    const std::int64_t job = app_.create_job(count);
    EXPECT_TRUE(test::eventually([&] { return app_.raw_rows(job) >= 10; })) << app_.log(job);
    EXPECT_EQ(app_.status(job), "running") << "the run ended too soon";
    return job;
  }

  // The case runs again in a namespace of its own, in the machine's temporary folder rather
  // than this run's: the browser's socket paths have a limit.
  bool in_own_namespace() {
    return e2e::in_own_namespace({{"TMPDIR", browser_.Folder().path().parent_path().string()}});
  }

  browser::BrowserEnvironment browser_;
  test::MapsStandIn maps_{{"--feed-delay-ms", "30", "--render-delay-ms", "10"}};
  standin::NumberService numbers_;
  Quillmoor app_{maps_, numbers_};
};

TEST_F(Road, AJobWithEmailsAndValidationGoesFromSearchToExportWithEveryLeadOnce) {
  app_.start();
  const std::int64_t job = app_.create_job(4);
  app_.finish(job);
  const Leads found = app_.leads(job);
  ASSERT_GT(found.size(), 5u);
  EXPECT_EQ(std::set<Lead>(found.begin(), found.end()).size(), found.size());
  EXPECT_EQ(app_.scalar("SELECT COUNT(*) FROM leads WHERE job_id=? AND email=''", job).integer(),
            0);
  // Every place of the file with a phone and an e-mail that is not closed for good became a lead.
  {
    const std::string raw = files::try_read(app_.folder(job) / "raw.csv").value_or("");
    csv::Reader reader(raw);
    csv::Record record;
    std::vector<std::string> header;
    std::set<std::string> places;
    while (reader.next(record)) {
      if (header.empty()) {
        header.assign(record.begin(), record.end());
        continue;
      }
      std::map<std::string, std::string> row;
      for (std::size_t i = 0; i < record.size(); ++i) row[header.at(i)] = record[i];
      if (!row["phone"].empty() && !row["emails"].empty() && row["status"] != "Permanently closed")
        places.insert(row["place_id"]);
    }
    std::set<std::string> imported;
    for (const auto& [place, phone] : found) imported.insert(place);
    EXPECT_EQ(imported, places);
  }

  // Every phone gets the line type that the number data gives its exchange.
  ASSERT_TRUE(test::eventually([&] {
    return app_.scalar("SELECT COUNT(*) FROM leads WHERE job_id=? AND line_type IS NULL", job)
               .integer() == 0;
  })) << app_.log();
  EXPECT_EQ(app_.scalar("SELECT COUNT(*) FROM leads WHERE job_id=? AND line_type NOT IN "
                        "('mobile', 'landline', 'voip')",
                        job)
                .integer(),
            0);

  // The export holds exactly the leads, each with its line type.
  const http::Response exported = app_.machine().get(fmt::format("/api/export?job={}", job));
  ASSERT_EQ(exported.status, 200) << exported.body;
  csv::Reader reader(exported.body);
  csv::Record record;
  ASSERT_TRUE(reader.next(record));
  const std::vector<std::string> header(record.begin(), record.end());
  ASSERT_THAT(header, ::testing::Contains("Phone"));
  const auto column = [&](const std::string& name) {
    return std::find(header.begin(), header.end(), name) - header.begin();
  };
  std::multiset<std::string> phones;
  while (reader.next(record)) {
    phones.emplace(record[column("Phone")]);
    EXPECT_THAT((std::set<std::string>{"Mobile", "Landline", "VoIP"}),
                ::testing::Contains(std::string(record[column("Line Type")])));
  }
  std::multiset<std::string> lead_phones;
  for (const auto& [place, phone] : found) lead_phones.insert(phone);
  EXPECT_EQ(phones, lead_phones);
  app_.stop();
}

TEST_F(Road, AMapsBlockPausesTheJobWithNoAreaCountedAsScrapedAndContinuesAfterTheWait) {
  constexpr int COUNT = 2;
  const Leads expected = undisturbed(COUNT, "NL");
  ASSERT_GT(expected.size(), 10u);
  // Maps shows its lists but takes every place page for a robot's: no row comes through.
  maps_.control("mode=sorry&scope=place");
  app_.start();
  const std::int64_t job = app_.create_job(COUNT, "NL");
  // Every worker pauses while Maps refuses, so the engine ends only at its 3-minute inactivity
  // limit: the wait allows for that and for a loaded machine.
  ASSERT_TRUE(
      test::eventually([&] { return app_.column("stop_reason", job) == "blocked_wait"; }, 600s))
      << app_.log(job);
  EXPECT_EQ(app_.status(job), "queued");
  EXPECT_THAT(app_.column("error", job),
              ::testing::MatchesRegex("Google is limiting your IP right now - paused\\. It "
                                      "continues by itself at [0-9]{2}:[0-9]{2} \\(wait 20 min, "
                                      "attempt 1/6\\)\\. Nothing was lost\\."));
  EXPECT_EQ(app_.column("block_retries", job), "1");
  // No area of the block counts as scraped.
  EXPECT_EQ(app_.column("queries_done", job), "0");
  EXPECT_EQ(app_.scalar("SELECT COUNT(*) FROM coverage WHERE job_id=?", job).integer(), 0);

  // The block lifts, and the pause's time passes.
  maps_.control("reset=1");
  {
    sqlite::Connection db(app_.machine().home() / "leads.db", 30s);
    db.execute("UPDATE jobs SET retry_at='2000-01-01 00:00:00' WHERE id=?", job);
    db.commit();
  }
  app_.finish(job);
  EXPECT_EQ(app_.leads(job), expected);
  app_.stop();
}

TEST_F(Road, GoingOfflineMidwayPausesTheJobUntilTheConnectionIsBack) {
  constexpr int COUNT = 12;
  const Leads expected = undisturbed(COUNT);
  const std::int64_t job = job_under_way(COUNT);
  ASSERT_FALSE(HasFailure());

  const std::filesystem::path offline = app_.machine().home() / "jobs" / ".simulate_offline";
  files::replace(offline, "");
  ASSERT_TRUE(test::eventually([&] { return app_.column("stop_reason", job) == "offline"; }))
      << app_.log(job);
  EXPECT_EQ(app_.status(job), "queued");
  EXPECT_EQ(app_.column("error", job),
            "Internet connection lost - paused. It continues automatically as soon as you're "
            "back online.");

  std::filesystem::remove(offline);
  app_.finish(job);
  EXPECT_EQ(app_.leads(job), expected);
  app_.stop();
}

TEST_F(Road, ADatabaseHeldByAnotherProgramFailsTheJobWithItsMessageAndResumeFinishesIt) {
  constexpr int COUNT = 12;
  const Leads expected = undisturbed(COUNT);
  const std::int64_t job = job_under_way(COUNT);
  ASSERT_FALSE(HasFailure());
  {
    // Another program writes to the database, and keeps it until the run has ended and its last
    // import has given up.
    sqlite::Connection holder(app_.machine().home() / "leads.db", 30s);
    holder.execute("BEGIN EXCLUSIVE");
    ASSERT_TRUE(test::eventually(
        [&] {
          return text::contains(app_.machine().get("/api/power").body, R"("kept_awake": false)");
        },
        300s))
        << app_.log(job);
    // The last import waits 30 seconds for the database before it fails; the failure is then
    // written once the database is free again.
    std::this_thread::sleep_for(45s);
  }
  ASSERT_TRUE(test::eventually([&] { return app_.status(job) == "failed"; })) << app_.log(job);
  EXPECT_EQ(app_.column("error", job),
            "Another program (antivirus, backup or cloud-sync software) is holding Quillmoor's "
            "database. Pause it or exclude the Quillmoor data folder, then click Resume - "
            "nothing was lost.");
  EXPECT_EQ(app_.act(job, "resume"), R"({"ok": true})");
  app_.finish(job);
  EXPECT_EQ(app_.leads(job), expected);
  app_.stop();
}

TEST_F(Road, AFullDiskPausesOrFailsTheJobWithItsMessageAndWithRoomAgainItFinishes) {
  if (!in_own_namespace()) return;
  constexpr int COUNT = 12;
  constexpr std::uint64_t MB = 1'000'000;
  const std::string low_disk =
      "Your disk is almost full (less than 300 MB left) - paused. Free some space and it "
      "continues by itself.";
  const std::string disk_full =
      "Your disk is full, so the leads could not be saved. Free some space (Settings -> "
      "Storage), then click Resume.";
  const Leads expected = undisturbed(COUNT);
  ASSERT_GT(expected.size(), 10u);

  // Too little room to start: the job waits, and starts by itself once there is room.
  const SmallDisk disk(app_.machine().home(), 200 * MB);
  maps_.control("render-delay-ms=150");
  app_.start();
  const std::int64_t job = app_.create_job(COUNT);
  ASSERT_TRUE(test::eventually([&] { return app_.column("stop_reason", job) == "disk"; }))
      << app_.log(job);
  EXPECT_EQ(app_.status(job), "queued");
  EXPECT_EQ(app_.column("error", job), low_disk);
  EXPECT_EQ(app_.raw_rows(job), 0u);
  disk.resize(1000 * MB);
  ASSERT_TRUE(test::eventually([&] { return app_.leads(job).size() >= 5; })) << app_.log(job);
  ASSERT_EQ(app_.status(job), "running") << "the run ended too soon";

  // The disk fills up while places are read and leads saved: the run stops, with nothing left
  // running, and no message can be saved while not a byte is free.
  disk.fill();
  ASSERT_TRUE(test::eventually(
      [&] {
        return text::contains(app_.machine().get("/api/power").body, R"("kept_awake": false)");
      },
      300s))
      << app_.log(job);
  // A little room: the job shows why it stopped, and what to do. Its failure could not be saved
  // on the full disk, so it mostly waits for room like a job that has yet to start; a failure that
  // found room in the database's journal shows the full disk's message, and waits for Resume.
  disk.free_up(20 * MB);
  ASSERT_TRUE(test::eventually([&] {
    const std::string status = app_.status(job);
    return status == "failed" || (status == "queued" && app_.column("stop_reason", job) == "disk");
  })) << app_.log(job);
  const bool failed = app_.status(job) == "failed";
  EXPECT_EQ(app_.column("error", job), failed ? disk_full : low_disk) << app_.log(job);

  // Room enough again: the job finishes, by itself or on Resume.
  disk.resize(1000 * MB);
  if (failed) {
    EXPECT_EQ(app_.act(job, "resume"), R"({"ok": true})");
  }
  app_.finish(job);
  EXPECT_EQ(app_.leads(job), expected);
  app_.stop();
}

enum class Victim { app, engine, browser };

class RoadKilled : public Road, public ::testing::WithParamInterface<Victim> {};

TEST_P(RoadKilled, MidwayAndThenContinuedEndsWithEveryLeadOnce) {
  constexpr int COUNT = 12;
  const Leads expected = undisturbed(COUNT);
  ASSERT_GT(expected.size(), 10u);
  const std::int64_t job = job_under_way(COUNT);
  ASSERT_FALSE(HasFailure());
  switch (GetParam()) {
    case Victim::app:
      app_.kill();
      app_.start();
      break;
    case Victim::engine:
      ASSERT_EQ(
          ::kill(static_cast<pid_t>(app_.scalar("SELECT pid FROM jobs WHERE id=?", job).integer()),
                 SIGKILL),
          0);
      break;
    case Victim::browser: {
      int killed = 0;
      for (const pid_t pid : browser::LaunchedBrowsers()) killed += ::kill(pid, SIGKILL) == 0;
      ASSERT_GT(killed, 0) << "no browser to kill";
      break;
    }
  }
  app_.finish(job);
  const Leads found = app_.leads(job);
  EXPECT_EQ(found, expected);
  app_.stop();
}

INSTANTIATE_TEST_SUITE_P(Road, RoadKilled,
                         ::testing::Values(Victim::app, Victim::engine, Victim::browser),
                         [](const auto& param_info) -> std::string {
                           switch (param_info.param) {
                             case Victim::app:
                               return "App";
                             case Victim::engine:
                               return "Engine";
                             case Victim::browser:
                               return "Browser";
                           }
                           return "";
                         });

}  // namespace
}  // namespace qm::e2e
