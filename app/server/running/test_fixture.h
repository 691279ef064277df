// A server state on a temporary folder with a prepared database, and engine rows, for the tests
// of running.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "app/server/core/app.h"
#include "common/files.h"
#include "common/sqlite.h"
#include "common/testing/rows.h"

namespace qm::running::fixture {

// Areas US-TX-1 to US-TX-40 in Texas and US-OK-1 in Oklahoma.
core::AreaData test_areas();

class TestApp {
 public:
  // `program_dir` holds bin/quillmoor-engine when the test runs an engine.
  explicit TestApp(Clock& clock = Clock::system(),
                   std::optional<std::filesystem::path> program_dir = {});

  // A queued job of mode "areas" for plumbers in Texas; `columns` overrides its values.
  std::int64_t add_job(const qm::test::Columns& columns = {});
  sqlite::Row job(std::int64_t id);
  std::int64_t count(const std::string& sql, std::int64_t job);
  std::filesystem::path folder(std::int64_t job) const;

  files::TempDir temp;
  core::App app;
};

// The engine's header line, and one place row of an area with a phone made from `n`.
inline constexpr const char* RESULTS_HEADER =
    "input_id,link,title,category,address,website,phone,review_count,review_rating,place_id,cid,"
    "status,emails\n";
std::string place_row(const std::string& area, int n, const std::string& category = "Plumber");

}  // namespace qm::running::fixture
