/*
 * Builds the server state that the tests of running work on: a hand-made table of areas, an app
 * whose folders lie in a temporary directory, and rows for its jobs table. Constructing TestApp
 * makes the jobs folder and then the schema, so a job can be added straight away. Adding a job
 * also creates its folder, where a test can put the files a run reads.
 */
#include "app/server/running/test_fixture.h"

#include <fmt/core.h>

#include "app/server/core/db.h"
#include "app/server/core/helpers.h"
#include "app/server/startup/schema.h"
#include "common/testing/rows.h"

namespace qm::running::fixture {

core::AreaData test_areas() {
  core::AreaData data;
  json::Array texas;
  // Postal codes run from 78701 for US-TX-1 to 78740 for US-TX-40, while the last number falls
  // from 99 to 60.
  for (int i = 1; i <= 40; ++i) {
    const std::string id = fmt::format("US-TX-{}", i);
    const std::string postal = fmt::format("{}", 78700 + i);
    texas.push_back(json::Array{json::Value(id), "Austin", json::Value(postal), 1, 100 - i});
    data.index[id] = {"US", "TX", 1, "Austin", postal};
  }
  data.index["US-OK-1"] = {"US", "OK", 2, "Tulsa", "74101"};
  data.areas = json::Object{
      {"US",
       json::Object{
           {"TX", json::Object{{"name", "Texas"}, {"codes", 40}, {"areas", std::move(texas)}}},
           {"OK", json::Object{
                      {"name", "Oklahoma"},
                      {"codes", 2},
                      {"areas", json::Array{json::Array{"US-OK-1", "Tulsa", "74101", 2, 5}}}}}}}};
  return data;
}

// Both paths come from `temp`, which works because the class declares it before `app`: it is built
// first and destroyed last.
TestApp::TestApp(Clock& clock, std::optional<std::filesystem::path> program_dir)
    : app(program_dir.value_or(temp / "bundle"), temp.path(), 0, test_areas(), clock) {
  std::filesystem::create_directories(app.jobs_dir);
  startup::init_db(app);
}

std::int64_t TestApp::add_job(const qm::test::Columns& columns) {
  qm::test::Columns values = {
      {"niche", "plumber"},  {"niche_key", "plumber"},
      {"country", "US"},     {"regions", "[\"TX\"]"},
      {"queries_total", 0},  {"depth", 6},
      {"concurrency", 4},    {"status", "queued"},
      {"mode", "areas"},     {"created_at", core::now(app.clock)},
      {"skip_unrelated", 1},
  };
  // The caller's columns win over the defaults: {"mode", "legacy"} replaces "areas", and a name
  // without a default, such as retry_at, is added.
  for (const auto& [name, value] : columns) values.insert_or_assign(name, value);
  sqlite::Connection connection = core::db(app);
  const std::int64_t id = qm::test::insert_row(connection, "jobs", values);
  std::filesystem::create_directories(folder(id));
  return id;
}

sqlite::Row TestApp::job(std::int64_t id) {
  // The id must belong to an existing job, as the result is dereferenced unchecked.
  return *core::db(app).first("SELECT * FROM jobs WHERE id=?", id);
}

std::int64_t TestApp::count(const std::string& sql, std::int64_t job) {
  return core::db(app).scalar(sql, job).integer();
}

std::filesystem::path TestApp::folder(std::int64_t job) const { return core::job_dir(app, job); }

std::string place_row(const std::string& area, int n, const std::string& category) {
  // The title holds doubled quotes and the address a line break, so one record spans two lines of
  // text. For n = 5 the phone is (512) 415-1005.
  return fmt::format(
      "{0},https://maps.example/{1},\"Pipe Co {1}, \"\"Best\"\"\",{2},\"{1} Main St\nSuite 2, "
      "Austin, TX 78701\",,(512) 4{3:02}-{4:04},12,4.5,ChIJ{1},{1}00,,\n",
      area, n, category, 10 + n % 80, 1000 + n);
}

}  // namespace qm::running::fixture
