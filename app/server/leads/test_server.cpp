/*
 * Runs the application in a folder of its own behind a loopback HTTP server, so that tests reach
 * it through `api::handle` as a client would. Tests put rows straight into the same database and
 * then read them back through requests. The job and lead helpers fill in default columns, so a
 * test names only those it cares about.
 */
#include "app/server/leads/test_server.h"

#include "app/server/api/handler.h"
#include "app/server/api/routes.h"
#include "app/server/core/db.h"
#include "app/server/leads/sort_keys.h"
#include "app/server/startup/schema.h"
#include "common/testing/loopback.h"
#include "common/testing/rows.h"

namespace qm::leads::test {

// "OH" has 0 codes and so takes the zero branch of the percentage in `coverage`; "TX" has 200, so
// 50 covered codes are 25 percent.
const std::string_view AREAS = R"({
 "US": {
  "TX": {"name": "Texas", "codes": 200, "areas": [["u1", "Austin", "78701", 30, 5.0],
                                                   ["u2", "Dallas", "75201", 20, 4.0]]},
  "OH": {"name": "Ohio", "codes": 0, "areas": [["u3", "Akron", "44301", 1, 1.0]]}
 },
 "CA": {
  "ON": {"name": "Ontario", "codes": 10, "areas": [["c1", "Toronto", "M5V", 10, 2.0]]}
 }
})";

// `server_` takes its port from `app`, so `app` must be built first. The handler keeps `this`, so
// the object must stay where it was built. The directories and tables are made last, so requests
// have to wait until the constructor is done.
TestServer::TestServer()
    : app(folder / "MacOS", folder / "home", qm::test::free_port(), core::parse_areas(AREAS)),
      server_([this](http::Exchange& exchange) { api::handle(app, exchange); }, app.port,
              api::SERVER_VERSION) {
  std::filesystem::create_directories(app.jobs_dir);
  startup::init_db(app);
}

http::Response TestServer::get(std::string_view path) {
  return http::send({.url = server_.url(path)});
}

// Sends the marker header, which `get` goes without.
http::Response TestServer::post(std::string_view path, std::string body) {
  return http::send({.method = "POST",
                     .url = server_.url(path),
                     .headers = {{"X-Requested-With", std::string(api::REQUEST_MARKER)}},
                     .body = std::move(body)});
}

json::Value TestServer::get_json(std::string_view path) { return json::parse(get(path).body); }

json::Value TestServer::post_json(std::string_view path, std::string body) {
  return json::parse(post(path, std::move(body)).body);
}

sqlite::Connection TestServer::db() const { return core::db(app); }

std::int64_t TestServer::insert(std::string_view table, const Columns& columns) {
  sqlite::Connection connection = db();
  return qm::test::insert_row(connection, table, columns);
}

std::int64_t TestServer::add_job(const Columns& columns) {
  Columns row = {{"niche", "plumber"},
                 {"niche_key", "plumber"},
                 {"country", "US"},
                 {"queries_total", 1},
                 {"depth", 6},
                 {"concurrency", 4},
                 {"status", "done"},
                 {"mode", "areas"},
                 {"regions", "[\"TX\"]"},
                 {"created_at", "2026-01-01 00:00:00"}};
  // The caller's columns replace defaults of the same name and add the others.
  for (const auto& [name, value] : columns) row.insert_or_assign(name, value);
  return insert("jobs", row);
}

std::int64_t TestServer::add_lead(std::int64_t job, const Columns& columns) {
  Columns row = {
      {"job_id", job}, {"website", ""}, {"email", ""}, {"created_at", "2026-01-01 00:00:00"}};
  for (const auto& [name, value] : columns) row.insert_or_assign(name, value);
  sqlite::Connection connection = db();
  // The row and its keys are written on one connection and committed together below; until then
  // the server's connections would not see them.
  const std::int64_t id = qm::test::insert_row(connection, "leads", row);
  // The sort keys, as the import writes them.
  fill_sort_keys(connection, "leads");
  connection.commit();
  return id;
}

}  // namespace qm::leads::test
