// Validating a pasted list of 200,000 numbers over 100,000 blocks, from the request until the
// validator closes the list; and reading hostile pastes, whose cost must grow with their size.
#include <chrono>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "app/server/api/routes.h"
#include "app/server/core/app.h"
#include "app/server/core/db.h"
#include "app/server/startup/schema.h"
#include "app/server/validation/input.h"
#include "app/server/validation/threads.h"
#include "common/env.h"
#include "common/files.h"
#include "common/http_client.h"
#include "common/testing/loopback.h"
#include "tests/standins/service/number_service.h"

namespace qm::validation {
namespace {

// The numbers of the phonetype benchmark: two a block, the blocks spread over every area code.
std::string pasted_numbers() {
  const auto& codes = standin::area_codes();
  std::string text;
  for (int i = 0; i < 200'000; ++i) {
    const int block = i / 2;
    const auto& [npa, region] = codes[static_cast<std::size_t>(block) % codes.size()];
    const int nxx = 200 + block / static_cast<int>(codes.size()) % 800;
    text += std::to_string(npa) + std::to_string(nxx) + std::to_string(block % 10) +
            std::to_string(100 + i % 900) + "\n";
  }
  return text;
}

void PasteAndValidate200000Numbers(benchmark::State& state) {
  standin::NumberService service;
  files::TempDir folder;
  env::set("QM_SERVICE_URL", service.url());
  env::set("KD_DATA", (folder / "numbers").string());
  core::App app(folder / "MacOS", folder.path(), test::free_port(), core::AreaData{});
  startup::init_db(app);
  app.phonetype.sync();
  const BackgroundThreads threads(app, [](const core::App&) { return false; });
  const test::LoopbackServer server([&](http::Exchange& e) { api::handle(app, e); }, app.port,
                                    "bench");
  const std::string body = json::write(json::Object{{"text", pasted_numbers()}}, json::COMPACT);

  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const http::Response created = http::send({.method = "POST",
                                               .url = server.url("/api/validations"),
                                               .headers = {{"X-Requested-With", "tarn-leads"}},
                                               .body = body,
                                               .total_timeout = 60s});
    const std::int64_t id = json::parse(created.body).at("id").as_int64();
    const auto answered = std::chrono::steady_clock::now();
    sqlite::Connection con = core::db(app);
    while (con.scalar("SELECT finished_at FROM validations WHERE id=?", id).is_null()) {
      std::this_thread::sleep_for(2ms);
    }
    const auto finished = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(finished - start).count());
    state.counters["answer_s"] = std::chrono::duration<double>(answered - start).count();
    state.counters["stored"] =
        static_cast<double>(con.scalar("SELECT COUNT(*) FROM validation_items WHERE "
                                       "validation_id=? AND line_type IS NOT NULL",
                                       id)
                                .integer());
  }
}
BENCHMARK(PasteAndValidate200000Numbers)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// Text that keeps a backtracking reader busy: endless tokens and digits that never end one.
void ReadHostilePaste(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0)) << 20;
  std::string text;
  while (text.size() < size) text += "1-1-1-1-1-1-1-1-1-1-1-1(x12345(x4045551234 4045551234 ";
  for (auto _ : state) {
    std::size_t found = 0;
    extract_numbers(text, [&](std::string_view) { ++found; });
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(ReadHostilePaste)
    ->RangeMultiplier(4)
    ->Range(1, 64)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The same for an upload: one wide row, then rows of one cell. The wide row ends in a number, so
// the reading refuses it where it ends, as an upload is refused.
void ReadHostileUpload(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0)) << 20;
  std::string text(size / 2, ';');
  while (text.size() < size) text += "\"4045551234\"\r";
  for (auto _ : state) {
    std::size_t rows = 0;
    try {
      read_csv_text(text, [&](CsvRow) { return ++rows > 0; });
    } catch (const TooManyColumns& row) {
      rows = row.width;
    }
    benchmark::DoNotOptimize(rows);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(ReadHostileUpload)
    ->RangeMultiplier(4)
    ->Range(1, 64)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
}  // namespace qm::validation
