// The import of 100,000 engine rows of 36 columns into a job's leads, with the label plan applied
// to every step, as one import after the engine has ended.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sys/resource.h>

#include "app/server/core/app.h"
#include "app/server/core/db.h"
#include "app/server/core/helpers.h"
#include "app/server/running/import.h"
#include "app/server/startup/schema.h"
#include "bench/engine_columns.h"
#include "common/csv.h"
#include "common/files.h"

namespace qm::running {
namespace {

// Used for the rows written and for the items reported, so the rate stays right when this changes.
constexpr std::size_t ROWS = 100'000;

using bench::COLUMNS;

// One in ten places is of a trade that plumbers do not share, which the labels set aside.
std::string engine_rows() {
  // Builds the whole file in memory once; the iterations then only write it out.
  std::string out;
  csv::Writer writer(out, "\n");
  writer.write(COLUMNS);
  for (std::size_t i = 0; i < ROWS; ++i) {
    const std::string zip = fmt::format("{:05}", 73000 + i % 2000);
    const std::string domain = fmt::format("pipes{}.com", i);
    // The cells are matched to COLUMNS by position alone, so a change of the columns needs the
    // same change here. The area code stays 512 for this many rows and the exchange rises every
    // 10,000 rows, so phones do not repeat: i = 12345 gives (512) 301-2345.
    const std::vector<std::string> cells = {
        fmt::format("US-TX-{}", i % 500),
        fmt::format("https://maps.example/place/{:x}", i),
        fmt::format("Lone Star Plumbing & Drain No. {}", i),
        i % 10 == 0 ? "Pizza restaurant" : "Plumber",
        fmt::format("{} Elm St, Austin, TX {}", 100 + i % 900, zip),
        R"({"Monday":["8 AM-5 PM"]})",
        R"({"Monday":{"9":30}})",
        fmt::format("https://www.{}/?utm_source=gmb", domain),
        fmt::format("({}) {}-{:04}", 512 + 100 * (i / 4'000'000), 300 + (i / 10000) % 600,
                    i % 10000),
        "86HJW8XV+2Q",
        fmt::format("{}", i % 900),
        "4.6",
        R"({"5":90})",
        "30.26",
        "-97.74",
        fmt::format("{}", 20'000'000'000'000ULL + i),
        "",
        "Family-owned plumbing company serving Austin since 1985.",
        "https://maps.example/reviews",
        "https://images.example/p/1",
        "America/Chicago",
        "$$",
        fmt::format("0x{:x}:0x{:x}", i * 31, i * 977),
        "[]",
        "",
        "",
        "{}",
        "{}",
        fmt::format(R"({{"street":"{} Elm St","city":"Austin","postal_code":"{}","state":"TX"}})",
                    100 + i % 900, zip),
        "[]",
        "[]",
        "",
        fmt::format("info@{0}; office@{0}", domain),
        fmt::format("ChIJ{:016x}", i),
        "Plumber",
        ""};
    writer.write(cells);
  }
  return out;
}

void BM_ImportAndLabel(benchmark::State& state) {
  const std::string rows = engine_rows();
  core::AreaData areas;
  // The same 500 ids that engine_rows writes with i % 500, so that each row's area is found in the
  // index.
  for (int i = 0; i < 500; ++i) {
    areas.index[fmt::format("US-TX-{}", i)] = {"US", "TX", 1, "Austin", "78701"};
  }
  std::int64_t leads = 0;
  for (auto _ : state) {
    // Every iteration gets a new home, database and job while the clock stands, so no import meets
    // the leads of an earlier one.
    state.PauseTiming();
    files::TempDir home;
    core::App app(home / "bundle", home.path(), 0, areas);
    std::filesystem::create_directories(app.jobs_dir);
    startup::init_db(app);
    sqlite::Connection connection = core::db(app);
    // The job row has to exist first, because its id names the folder that takes the rows.
    // skip_unrelated is set, as one row in ten is of another trade.
    const std::int64_t job =
        connection
            .execute(
                "INSERT INTO jobs (niche, niche_key, country, queries_total, depth, "
                "concurrency, status, mode, created_at, skip_unrelated) VALUES ('plumber', "
                "'plumber', 'US', 500, 6, 4, 'running', 'areas', ?, 1)",
                core::now())
            .last_id;
    connection.commit();
    std::filesystem::create_directories(core::job_dir(app, job));
    // The file is in place before the clock resumes, so writing it is not part of the measured
    // import.
    files::replace(core::job_dir(app, job) / "raw.csv", rows);
    state.ResumeTiming();

    // Overwritten by each iteration: the counter shows the leads of one import, not a sum.
    leads = import_job(app, job, /*final=*/true);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * ROWS));
  state.counters["leads"] = static_cast<double>(leads);
  state.counters["file_mb"] = static_cast<double>(rows.size()) / 1e6;
  // The peak covers the whole life of the process, including the generated rows. Linux gives it in
  // kilobytes, hence the division by 1024.
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_memory_mb"] = static_cast<double>(usage.ru_maxrss) / 1024;
}
BENCHMARK(BM_ImportAndLabel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace qm::running
