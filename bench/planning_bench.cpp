// The preview of a search of all of the US, about 33,600 postal areas, against the shipped area
// data: on a fresh database, and on one with a history of 200 jobs, 100,000 leads and 5,000
// covered areas of the niche, so that every figure of the estimate is learned rather than fixed.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "app/server/core/app.h"
#include "app/server/core/db.h"
#include "app/server/planning/job_creation.h"
#include "app/server/planning/search.h"
#include "app/server/startup/schema.h"
#include "common/files.h"
#include "common/testing/paths.h"

namespace qm::planning {
namespace {

// A database of its own for one benchmark run, in a temporary folder. The folder is declared
// before the app, so the app is destroyed first and its files are removed after that.
struct Setup {
  Setup() {
    std::filesystem::create_directories(app.jobs_dir);
    startup::init_db(app);
  }

  // Builds the request body as a client would send it, with every US region of the area data named
  // one by one.
  json::Object all_of_us(bool website) const {
    json::Array regions;
    for (const auto& [code, record] : app.areas.areas.at("US").as_object())
      regions.push_back(json::Value(code));
    return {{"niche", "plumber"},
            {"country", "US"},
            {"regions", regions},
            {"filters", json::Object{{"website", website}}}};
  }

  // Writes 200 jobs with 500 leads each, then the covered areas, all over one connection.
  void add_history() {
    sqlite::Connection con = core::db(app);
    const json::Object& us = app.areas.areas.at("US").as_object();
    std::int64_t lead = 0;
    for (int job = 1; job <= 200; ++job) {
      // Concurrency and run time vary from job to job: job 1 gets 2 and 307 seconds, job 200 gets
      // 1 and 1,700 seconds.
      con.execute(
          "INSERT INTO jobs (id, niche, niche_key, country, regions, queries_total, queries_done, "
          "raw_rows, depth, concurrency, status, stop_reason, mode, run_seconds, created_at) "
          "VALUES (?, 'plumber', 'plumber', 'US', '[]', 100, 100, 600, 6, ?, 'done', "
          "'complete', 'areas', ?, '2026-01-01 00:00:00')",
          job, 1 + job % 8, 300 + job * 7);
      // The lead counter runs on across the jobs, so no phone number repeats: lead 7 is
      // +15120000007. One lead in three has no website, and every second one is mobile.
      for (int i = 0; i < 500; ++i, ++lead) {
        con.execute(
            "INSERT INTO leads (job_id, phone, website, email, state, region, line_type, "
            "created_at) VALUES (?, ?, ?, '', 'TX', 'TX', ?, '2026-01-01 00:00:00')",
            job, fmt::format("+1512{:07}", lead), lead % 3 == 0 ? "" : "https://a.example",
            lead % 2 == 0 ? "mobile" : "landline");
      }
    }
    int covered = 0;
    for (const auto& [code, record] : us) {
      for (const json::Value& area : record.as_object().at("areas").as_array()) {
        // The counter also moves on for skipped areas, so areas 0, 7, 14 and so on are covered:
        // about 33,600 / 7 = 4,800 rows.
        if (covered++ % 7 != 0) continue;
        con.execute(
            "INSERT INTO coverage (niche_key, country, region, area_id, ncodes, job_id) VALUES "
            "('plumber', 'US', ?, ?, 1, 1)",
            std::string_view(code), json::to_text(area.as_array()[0]));
      }
    }
    // One commit after the last insert, not one for each row.
    con.commit();
  }

  files::TempDir folder;
  core::App app{folder / "MacOS", folder / "home", 1,
                core::load_areas(test::source_dir() / "app" / "data" / "areas.json")};
};

// The website filter makes every variant of the estimate ask for the website share.
void preview_all_of_us(benchmark::State& state, bool history, bool website) {
  // The setup and the history stand before the loop, so their cost is not timed.
  Setup setup;
  if (history) setup.add_history();
  const json::Object body = setup.all_of_us(website);
  std::size_t areas = 0;
  for (auto _ : state) {
    // Parsing the request, estimating and writing the answer as text are timed together.
    const SearchRequest req = parse_search(setup.app, body);
    const json::Object answer = preview(setup.app, req);
    // Reported as a counter, so that a run shows how many areas the preview really took in.
    areas = static_cast<std::size_t>(answer.at("areas_total").as_int64());
    benchmark::DoNotOptimize(json::write(answer, json::SPACED));
  }
  state.counters["areas"] = static_cast<double>(areas);
}

void BM_PreviewAllOfUs(benchmark::State& state) { preview_all_of_us(state, false, false); }
void BM_PreviewAllOfUsWithHistory(benchmark::State& state) {
  preview_all_of_us(state, true, false);
}
void BM_PreviewAllOfUsWebsiteFilter(benchmark::State& state) {
  preview_all_of_us(state, false, true);
}
void BM_PreviewAllOfUsWebsiteFilterWithHistory(benchmark::State& state) {
  preview_all_of_us(state, true, true);
}

// Two choices, history and website filter, give four variants. Comparing two that differ in one
// choice shows what that choice costs.
BENCHMARK(BM_PreviewAllOfUs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreviewAllOfUsWithHistory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreviewAllOfUsWebsiteFilter)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreviewAllOfUsWebsiteFilterWithHistory)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace qm::planning
