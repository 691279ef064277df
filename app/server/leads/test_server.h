// The app's server on a port of its own over a temporary folder, a fresh database and a small
// area data set, for the tests of the lead routes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/server/core/app.h"
#include "common/files.h"
#include "common/http_client.h"
#include "common/json.h"
#include "common/sqlite.h"
#include "common/testing/loopback.h"
#include "common/testing/rows.h"

namespace qm::leads::test {

using Columns = qm::test::Columns;

// US: TX (Texas, 200 codes), OH (Ohio, 0 codes); CA: ON (Ontario, 10 codes).
extern const std::string_view AREAS;

class TestServer {
 public:
  TestServer();

  http::Response get(std::string_view path);
  http::Response post(std::string_view path, std::string body);
  // The answer's body as JSON.
  json::Value get_json(std::string_view path);
  json::Value post_json(std::string_view path, std::string body);

  sqlite::Connection db() const;
  // A row of `table`: the given columns over the table's defaults; returns its id.
  std::int64_t insert(std::string_view table, const Columns& columns);
  // A done US area job of niche "plumber" with the given columns.
  std::int64_t add_job(const Columns& columns = {});
  // A lead with its sort keys.
  std::int64_t add_lead(std::int64_t job, const Columns& columns = {});

  files::TempDir folder;
  core::App app;

 private:
  qm::test::LoopbackServer server_;
};

}  // namespace qm::leads::test
