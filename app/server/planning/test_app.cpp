#include "app/server/planning/test_app.h"

#include "app/server/core/db.h"
#include "app/server/startup/schema.h"
#include "common/testing/rows.h"

namespace qm::planning::test {

const std::string_view AREAS = R"({
 "US": {
  "TX": {"name": "Texas", "codes": 10, "areas": [
    ["u1", "Austin", "78701", 2, 50.0], ["u2", "Dallas", "75201", 1, 80.0],
    ["u3", "Waco", "76701", 4, 50.0]]},
  "CA": {"name": "California", "codes": 5, "areas": [["u4", "Fresno", "93650", 1, 50.0]]},
  "OH": {"name": "Ohio", "codes": 3, "areas": [["u5", "Akron", "44301", 3, 10.0]]}
 },
 "CA": {
  "ON": {"name": "Ontario", "codes": 2, "areas": [["c1", "Toronto", "M5V", 2, 9.0]]},
  "QC": {"name": "Québec", "codes": 1, "areas": [["c2", "Laval", "H7A", 1, 3.0]]}
 },
 "GB": {
  "LDN": {"name": "London", "codes": 0, "areas": [["g1", "Camden", "", 1, 5.0]]},
  "SE": {"name": "South East", "codes": 0, "areas": [["g2", "Dover", "", 1, 4.0]]}
 },
 "AU": {
  "NSW": {"name": "New South Wales", "codes": 1, "areas": [["a1", "Sydney", "2000", 1, 7.0]]}
 }
})";

TestApp::TestApp(std::string_view areas)
    : app(folder / "MacOS", folder / "home", 1, core::parse_areas(areas)) {
  std::filesystem::create_directories(app.jobs_dir);
  startup::init_db(app);
}

sqlite::Connection TestApp::db() const { return core::db(app); }

std::int64_t TestApp::add_job(const qm::test::Columns& columns) {
  qm::test::Columns row = {
      {"niche", "plumber"}, {"niche_key", "plumber"},
      {"country", "US"},    {"regions", "[\"TX\"]"},
      {"queries_total", 0}, {"depth", 6},
      {"concurrency", 4},   {"status", "queued"},
      {"mode", "areas"},    {"created_at", "2026-01-01 00:00:00"},
  };
  for (const auto& [name, value] : columns) row.insert_or_assign(name, value);
  sqlite::Connection con = db();
  return qm::test::insert_row(con, "jobs", row);
}

void TestApp::add_leads(std::int64_t job, int count, const qm::test::Columns& columns) {
  qm::test::Columns row = {
      {"job_id", job}, {"website", ""}, {"email", ""}, {"created_at", "2026-01-01 00:00:00"}};
  for (const auto& [name, value] : columns) row.insert_or_assign(name, value);
  sqlite::Connection con = db();
  for (int i = 0; i < count; ++i) qm::test::insert_row(con, "leads", row);
}

void TestApp::cover(std::string_view key, std::string_view country, std::string_view region,
                    std::string_view area, std::int64_t ncodes, std::optional<std::int64_t> job) {
  sqlite::Connection con = db();
  qm::test::insert_row(con, "coverage",
                       {{"niche_key", key},
                        {"country", country},
                        {"region", region},
                        {"area_id", area},
                        {"ncodes", ncodes},
                        {"job_id", job}});
}

}  // namespace qm::planning::test
