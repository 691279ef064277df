// The engine against a bare Playwright script that visits the same pages: both with four pages at
// once, on the Maps stand-in, in the same run. Reports the places scraped, the engine's own
// largest resident memory, and the largest of all that it started (driver, browser, renderers).
#include <benchmark/benchmark.h>
#include <fmt/core.h>
#include <unistd.h>

#include "common/clock.h"
#include "common/files.h"
#include "common/number.h"
#include "common/process.h"
#include "common/testing/paths.h"
#include "common/text.h"
#include "tests/standins/maps/maps_standin.h"
#include "trawl/adapters/browsers/playwright/testing/environment.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

constexpr int PLACES_A_QUERY = 100;
constexpr int PAGES = 4;

// Resident memory in MiB, from /proc/<pid>/status; 0 for a process that is gone.
double residentMiB(pid_t pid) {
  const std::string status =
      files::try_read(fs::path("/proc") / std::to_string(pid) / "status").value_or("");
  const std::size_t at = status.find("VmRSS:");
  if (at == std::string::npos) return 0;
  const std::string_view line =
      text::trim(text::cut(std::string_view(status).substr(at + 6), "\n").before);
  return static_cast<double>(number::parse_integer(text::cut(line, " ").before).value_or(0)) / 1024;
}

// The processes below `root`: the driver, the browser and its renderers.
double residentOfDescendants(pid_t root) {
  double total = 0;
  for (const pid_t pid : trawl::playwright::testing::Descendants(root)) total += residentMiB(pid);
  return total;
}

struct Setup {
  trawl::playwright::testing::BrowserEnvironment browser;
  test::MapsStandIn maps;
};

Setup& setup() {
  static Setup shared;
  return shared;
}

std::string queriesFor(int places, int offset) {
  std::string queries;
  for (int i = 0; i < places / PLACES_A_QUERY; ++i) {
    queries += fmt::format("mover in City{} ~at={} ~count={} #!# Q{}\n", i,
                           offset + i * PLACES_A_QUERY, PLACES_A_QUERY, i);
  }
  return queries;
}

// Each run takes places that no run before it took, so that no page is warm.
int nextOffset(int places) {
  static int offset = 0;
  const int mine = offset;
  offset += places;
  return mine;
}

void BM_Engine(benchmark::State& state) {
  Setup& shared = setup();
  const int places = static_cast<int>(state.range(0));
  for (auto _ : state) {
    files::TempDir folder(trawl::playwright::testing::MachineTemporary());
    fs::create_directories(folder / "tmp");
    files::replace(folder / "queries.txt", queriesFor(places, nextOffset(places)));
    const Descriptor log = files::open_for_append(folder / "engine.log");
    process::Command command;
    command.argv = {(test::bundle_dir() / "bin/quillmoor-engine").string(),
                    "-input",
                    "queries.txt",
                    "-results",
                    "raw.csv",
                    "-resume",
                    "-depth",
                    "12",
                    "-c",
                    std::to_string(PAGES),
                    "-exit-on-inactivity",
                    "1m"};
    command.directory = folder.path();
    command.environment = {{"QM_MAPS_URL", shared.maps.url()},
                           {"DISABLE_TELEMETRY", "1"},
                           {"TMPDIR", (folder / "tmp").string()}};
    command.output = log.get();
    command.errors = log.get();
    command.new_session = true;
    process::Child engine(command);
    double engineMiB = 0, browserMiB = 0;
    while (!engine.wait_for(250ms)) {
      engineMiB = std::max(engineMiB, residentMiB(engine.pid()));
      browserMiB = std::max(browserMiB, residentOfDescendants(engine.pid()));
    }
    const std::string results = files::try_read(folder / "raw.csv").value_or("");
    state.counters["places"] =
        static_cast<double>(std::count(results.begin(), results.end(), '\n') - 1);
    state.counters["engine_rss_mb"] = engineMiB;
    state.counters["browser_rss_mb"] = browserMiB;
  }
}

void BM_BarePlaywright(benchmark::State& state) {
  Setup& shared = setup();
  const int places = static_cast<int>(state.range(0));
  for (auto _ : state) {
    files::TempDir folder(trawl::playwright::testing::MachineTemporary());
    files::replace(folder / "queries.txt", queriesFor(places, nextOffset(places)));
    const fs::path core = shared.browser.Installed().Cli.parent_path();
    const process::Outcome outcome = process::run(
        {.argv = {process::find_program("node").value().string(),
                  (test::source_dir() / "bench/bare_playwright.mjs").string(), core.string(),
                  shared.browser.Installed().Browser.empty()
                      ? std::string()
                      : shared.browser.Installed().Browser.string(),
                  shared.maps.url(), (folder / "queries.txt").string(), std::to_string(PAGES)}},
        30min);
    if (!outcome.status.ok()) state.SkipWithError(("the script failed: " + outcome.errors).c_str());
    state.counters["places"] = number::parse_real(text::trim(outcome.output)).value_or(0);
  }
}

// The baseline runs between the engine's runs, so that a machine that slows down weighs on both.
BENCHMARK(BM_Engine)->Arg(500)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_BarePlaywright)->Arg(500)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Engine)->Arg(3000)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace qm
