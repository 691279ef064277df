// A test app on a temporary folder with a small area data set and a fresh database.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/server/core/app.h"
#include "common/files.h"
#include "common/sqlite.h"
#include "common/testing/rows.h"

namespace qm::planning::test {

// US: TX (u1 Austin 50, u2 Dallas 80, u3 Waco 50), CA (u4 Fresno 50), OH (u5 Akron 10);
// CA: ON (c1 Toronto), QC (c2 Laval); GB: LDN (g1 Camden), SE (g2 Dover); AU: NSW (a1 Sydney).
extern const std::string_view AREAS;

struct TestApp {
  explicit TestApp(std::string_view areas = AREAS);

  sqlite::Connection db() const;

  // A job row: the given columns over a queued US area job of niche "plumber".
  std::int64_t add_job(const qm::test::Columns& columns);

  // `count` leads of `job`: the given columns over an empty lead.
  void add_leads(std::int64_t job, int count, const qm::test::Columns& columns = {});

  void cover(std::string_view key, std::string_view country, std::string_view region,
             std::string_view area, std::int64_t ncodes, std::optional<std::int64_t> job = {});

  files::TempDir folder;
  core::App app;
};

}  // namespace qm::planning::test
