#include <csignal>
#include <thread>

#include <gmock/gmock.h>

#include "app/server/core/app.h"
#include "app/server/core/db.h"
#include "app/server/labels/apply.h"
#include "app/server/startup/error_server.h"
#include "app/server/startup/recovery.h"
#include "app/server/startup/schema.h"
#include "common/files.h"
#include "common/process.h"
#include "common/testing/clocks.h"

namespace qm::startup {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsSupersetOf;

struct TestApp {
  explicit TestApp(Clock& clock = Clock::system())
      : app(folder / "MacOS", folder.path(), 1, {}, clock) {
    std::filesystem::create_directories(app.jobs_dir);
  }

  std::vector<std::string> names(const std::string& type) {
    std::vector<std::string> found;
    for (const sqlite::Row& row : core::db(app).all("SELECT name FROM sqlite_master WHERE type=? "
                                                    "AND name NOT LIKE 'sqlite_%' ORDER BY name",
                                                    type)) {
      found.push_back(row[0].text());
    }
    return found;
  }

  std::vector<std::string> columns(const std::string& table) {
    std::vector<std::string> found;
    for (const sqlite::Row& row :
         core::db(app).all("SELECT name FROM pragma_table_info(?)", table)) {
      found.push_back(row[0].text());
    }
    return found;
  }

  files::TempDir folder;
  core::App app;
};

// The jobs table of the first version, with two jobs.
void make_old_database(core::App& app) {
  sqlite::Connection connection = core::db(app);
  connection.execute_script(R"(
    CREATE TABLE jobs (id INTEGER PRIMARY KEY AUTOINCREMENT, niche TEXT NOT NULL,
      country TEXT NOT NULL, queries_total INTEGER NOT NULL, depth INTEGER NOT NULL,
      concurrency INTEGER NOT NULL, include_kw TEXT DEFAULT '', exclude_kw TEXT DEFAULT '',
      no_website INTEGER DEFAULT 0, scope TEXT DEFAULT '', status TEXT NOT NULL,
      created_at TEXT NOT NULL, started_at TEXT, finished_at TEXT, raw_rows INTEGER DEFAULT 0,
      queries_done INTEGER DEFAULT 0, error TEXT DEFAULT '', pid INTEGER);
    INSERT INTO jobs (niche, country, queries_total, depth, concurrency, status, created_at,
      started_at, finished_at)
      VALUES ('Roofing   Contractor', 'US', 3, 6, 4, 'done', '2025-03-07 09:00:00',
              '2025-03-07 10:00:00', '2025-03-07 11:30:15');
    INSERT INTO jobs (niche, country, queries_total, depth, concurrency, status, created_at,
      started_at) VALUES ('plumber', 'US', 1, 6, 4, 'failed', '2025-03-08 09:00:00', 'soon');
  )");
}

TEST(Schema, ANewDatabaseGetsEveryTableAndIndex) {
  TestApp test;
  init_db(test.app);
  EXPECT_THAT(test.names("table"),
              ElementsAre("checks", "coverage", "folders", "jobs", "leads", "leads_unrelated",
                          "niche_labels", "validation_items", "validations"));
  EXPECT_THAT(test.names("index"),
              ElementsAre("coverage_region", "leads_job", "leads_job_line", "leads_job_region",
                          "leads_job_state", "leads_phone", "leads_place", "leads_place_u",
                          "leads_unrelated_job", "leads_unrelated_phone", "leads_unrelated_place",
                          "validations_job"));
  EXPECT_EQ(test.columns("jobs").size(), 18 + 23);
  EXPECT_EQ(test.columns("leads_unrelated"), test.columns("leads"));
}

TEST(Schema, TheWriteAheadLogOutlivesEachConnection) {
  TestApp test;
  init_db(test.app);
  {
    sqlite::Connection connection = core::db(test.app);
    connection.execute("INSERT INTO folders (name, created_at) VALUES ('a', 'now')");
    connection.commit();
  }
  EXPECT_TRUE(files::exists(test.app.db_path.string() + "-wal"));
}

TEST(Schema, AnOldDatabaseGainsColumnsAndRepairedJobs) {
  TestApp test;
  make_old_database(test.app);
  // A job from before areas whose rows were imported without a record of it.
  const std::string raw = "\xEF\xBB\xBFinput_id,link,title\r\n" + std::string(1234 - 24, 'x');
  std::filesystem::create_directories(test.app.jobs_dir / "1");
  files::replace(test.app.jobs_dir / "1" / "raw.csv", raw);
  std::filesystem::create_directories(test.app.jobs_dir / "2");
  files::replace(test.app.jobs_dir / "2" / "raw.csv", "");

  init_db(test.app);
  const std::vector<std::string> columns = test.columns("jobs");
  EXPECT_EQ(std::vector<std::string>(columns.begin() + 18, columns.end()),
            (std::vector<std::string>{
                "niche_key",     "regions",      "target_leads",   "want_email",   "f_phone",
                "f_website",     "f_email",      "rescrape",       "mode",         "stop_reason",
                "run_seconds",   "est_leads",    "est_seconds",    "folder_id",    "validate",
                "block_retries", "retry_at",     "skip_unrelated", "auto_retries", "rating",
                "rating_text",   "rating_state", "rating_sent"}));
  const std::vector<sqlite::Row> jobs = core::db(test.app).all(
      "SELECT niche_key, mode, f_phone, rating_sent, regions, target_leads, run_seconds FROM jobs");
  EXPECT_EQ(json::Value(jobs[0].to_json()),
            json::parse(R"({"niche_key": "roofing contractor", "mode": "legacy", "f_phone": 1,
                           "rating_sent": 1, "regions": "[]", "target_leads": null,
                           "run_seconds": 5415})"));
  EXPECT_EQ(jobs[1]["run_seconds"].integer(), 0);
  EXPECT_EQ(json::load(test.app.jobs_dir / "1" / "import_state.json"),
            json::parse(R"({"offset": 1234, "header": ["input_id", "link", "title"]})"));
  EXPECT_EQ(json::load(test.app.jobs_dir / "2" / "import_state.json"),
            json::parse(R"({"offset": 0, "header": null})"));

  // Again: nothing changes.
  files::replace(test.app.jobs_dir / "1" / "import_state.json", "{}");
  init_db(test.app);
  EXPECT_EQ(test.columns("jobs"), columns);
  EXPECT_EQ(files::read(test.app.jobs_dir / "1" / "import_state.json"), "{}");
}

// Leads of a version before the sort keys, some set aside: the start gives every one of them its
// keys in both tables and loses none, a move takes the keys along, and a lead written later by
// another program gets its own at the next start.
TEST(Schema, LeadsOfAnEarlierVersionGetTheirSortKeys) {
  TestApp test;
  {
    sqlite::Connection connection = core::db(test.app);
    connection.execute_script(std::string(SCHEMA) + R"(
      CREATE TABLE leads_unrelated AS SELECT * FROM leads WHERE 0;
      INSERT INTO leads (job_id, company, city, created_at) VALUES
        (1, 'Café Côté', 'Montréal', 'now'), (1, NULL, 'Québec', 'now'), (1, '', NULL, 'now');
      INSERT INTO leads_unrelated (id, job_id, company, city, created_at) VALUES
        (7, 1, 'ÉMILE Gagné', 'Lévis', 'now');
    )");
  }
  const auto keys = [&](const std::string& table) {
    std::vector<std::string> found;
    for (const sqlite::Row& row : core::db(test.app).all("SELECT id, company_key, city_key FROM " +
                                                         table + " ORDER BY id")) {
      found.push_back(json::write(row.to_json(), json::COMPACT));
    }
    return found;
  };
  init_db(test.app);
  const std::vector<std::string> kept = {
      R"({"id":1,"company_key":"cafe cote","city_key":"montreal"})",
      R"({"id":2,"company_key":null,"city_key":"quebec"})",
      R"({"id":3,"company_key":"","city_key":null})"};
  EXPECT_EQ(keys("leads"), kept);
  EXPECT_THAT(keys("leads_unrelated"),
              ElementsAre(R"({"id":7,"company_key":"emile gagne","city_key":"levis"})"));

  {
    sqlite::Connection connection = core::db(test.app);
    labels::move_leads(connection, std::vector<std::int64_t>{7}, false);
    connection.execute(
        "INSERT INTO leads (job_id, company, city, created_at) VALUES (1, 'Zoë', 'Trois-Rivières', "
        "'now')");
    connection.commit();
  }
  init_db(test.app);
  EXPECT_THAT(keys("leads"), IsSupersetOf(kept));
  EXPECT_THAT(keys("leads"),
              IsSupersetOf({R"({"id":7,"company_key":"emile gagne","city_key":"levis"})",
                            R"({"id":8,"company_key":"zoe","city_key":"trois-rivieres"})"}));
  EXPECT_EQ(keys("leads").size(), 5);
  EXPECT_TRUE(keys("leads_unrelated").empty());
}

TEST(Schema, EveryOneOfManyLeadsGetsItsSortKeys) {
  TestApp test;
  {
    sqlite::Connection connection = core::db(test.app);
    connection.execute_script(std::string(SCHEMA) + R"(
      WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<25000)
        INSERT INTO leads (job_id, company, city, created_at)
          SELECT 1, 'Société ' || i, 'Lévis', 'now' FROM n;
    )");
  }
  init_db(test.app);
  sqlite::Connection connection = core::db(test.app);
  EXPECT_EQ(connection.scalar("SELECT COUNT(*) FROM leads").integer(), 25000);
  EXPECT_EQ(connection
                .scalar("SELECT COUNT(*) FROM leads WHERE company_key='societe ' || id AND "
                        "city_key='levis'")
                .integer(),
            25000);
}

TEST(Schema, SharedPlaceIdsPutOffTheirUniqueIndex) {
  TestApp test;
  sqlite::Connection connection = core::db(test.app);
  connection.execute_script(std::string(SCHEMA));
  connection.execute_script(
      "INSERT INTO leads (job_id, place_id, created_at) VALUES (1, 'p', 'now'), (1, 'p', 'now'), "
      "(1, '', 'now'), (1, '', 'now')");
  init_db(test.app);
  EXPECT_THAT(test.names("index"), testing::Not(testing::Contains("leads_place_u")));
  connection.execute("DELETE FROM leads WHERE id=1");
  connection.commit();
  init_db(test.app);
  EXPECT_THAT(test.names("index"), testing::Contains("leads_place_u"));
}

// A program whose command line names the engine; it ignores the terminate signal when asked to.
std::unique_ptr<process::Child> start_engine(const files::TempDir& folder, bool stubborn) {
  const auto engine = folder / "quillmoor-engine";
  // One process, so that no orphan outlives it.
  files::replace(engine, std::string("#!/bin/bash\n") + (stubborn ? "trap '' TERM\n" : "") +
                             "echo ready\nexec -a \"$0\" sleep 60\n");
  std::filesystem::permissions(engine, std::filesystem::perms::owner_all);
  const Pipe started = Pipe::open();
  auto child = std::make_unique<process::Child>(process::Command{
      .argv = {engine.string()}, .output = started.write_end.get(), .new_session = true});
  std::array<char, 6> ready{};
  started.read_end.read_some(ready);  // the trap is set
  return child;
}

TEST(Recovery, QueuesRunningAndInterruptedJobsAgain) {
  TestApp test;
  init_db(test.app);
  process::Child unrelated({.argv = {"sleep", "30"}});
  sqlite::Connection connection = core::db(test.app);
  connection.execute(
      "INSERT INTO jobs (niche, country, queries_total, depth, concurrency, status, created_at, "
      "pid, block_retries, retry_at, error) VALUES "
      "('a', 'US', 1, 6, 4, 'running', 'x', NULL, 2, NULL, ''), "
      "('b', 'US', 1, 6, 4, 'running', 'x', ?, 0, NULL, ''), "
      "('c', 'US', 1, 6, 4, 'interrupted', 'x', NULL, 0, '2030-01-01 00:00:00', 'Stopped'), "
      "('d', 'US', 1, 6, 4, 'done', 'x', NULL, 0, NULL, '')",
      unrelated.pid());
  connection.commit();

  recover_on_start(test.app);
  const std::string message =
      "The dashboard or the computer was turned off - continued automatically where it stopped.";
  for (const sqlite::Row& job : connection.all("SELECT * FROM jobs WHERE niche<>'d'")) {
    EXPECT_EQ(job["status"].text(), "queued");
    EXPECT_TRUE(job["pid"].is_null());
    EXPECT_TRUE(job["retry_at"].is_null());
    EXPECT_EQ(job["stop_reason"].text(), "auto_continue");
    EXPECT_EQ(job["error"].text(), message);
  }
  EXPECT_EQ(connection.scalar("SELECT block_retries FROM jobs WHERE niche='a'").integer(), 2);
  EXPECT_EQ(connection.scalar("SELECT status FROM jobs WHERE niche='d'").text(), "done");
  EXPECT_FALSE(unrelated.poll());  // not an engine, so left alone
}

TEST(Recovery, ALeftOverEngineIsGoneBeforeTheImport) {
  const files::TempDir folder;
  test::FastClock clock(20);
  for (const bool stubborn : {false, true}) {
    const auto engine = start_engine(folder, stubborn);
    // Reaped at once, as a left-over engine is by the system.
    std::jthread reaper([&] { engine->wait(); });
    stop_leftover_engine(engine->pid(), clock);
    EXPECT_NE(::kill(-engine->pid(), 0), 0) << stubborn;
    reaper.join();
    EXPECT_EQ(engine->wait().signal, stubborn ? SIGKILL : SIGTERM);
  }
}

TEST(ErrorPage, EscapesWhatItShows) {
  const files::TempDir folder;
  const core::App app(folder.path(), folder / "it's home", 1, {});
  const std::string page = startup_error_page(app, std::runtime_error("<b>disk & co</b>"));
  EXPECT_THAT(page, HasSubstr("<code>" + (folder / "it&#x27;s home").string() + "</code>"));
  EXPECT_THAT(page, HasSubstr("runtime_error: &lt;b&gt;disk &amp; co&lt;/b&gt;<br><br>Check"));
  EXPECT_THAT(page, HasSubstr("<h2>Quillmoor could not start</h2>"));
}

}  // namespace
}  // namespace qm::startup
