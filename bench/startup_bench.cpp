// How soon the app answers after it starts with all the shipped areas, and what it holds idle.
#include <csignal>

#include <benchmark/benchmark.h>
#include <fmt/core.h>

#include "common/files.h"
#include "common/process.h"
#include "common/testing/loopback.h"
#include "common/testing/paths.h"

namespace qm {
namespace {

// Counts by searching the text, without parsing it. This holds only while the file has no blank
// between the bracket and the quote.
std::size_t shipped_areas() {
  const std::string areas = files::read(test::bundle_dir() / "data" / "areas.json");
  std::size_t count = 0;
  // Each area is a list of five values that opens with "[\"".
  for (std::size_t at = areas.find("[\""); at != std::string::npos;
       at = areas.find("[\"", at + 1)) {
    ++count;
  }
  return count;
}

// The resident memory of a process in megabytes.
double resident_mb(pid_t pid, std::string_view field) {
  // The field is passed with its colon, and the number after it is in kB. A field that is missing
  // gives 0.
  const std::string status = files::read(fmt::format("/proc/{}/status", pid));
  const std::size_t at = status.find(field);
  return at == std::string::npos ? 0 : std::stod(status.substr(at + field.size())) / 1024;
}

// Until the app listens, the connection fails with a system_error. That counts as "not yet", so
// the caller can simply ask again.
bool about_answers(int port) {
  try {
    const std::string answer = test::raw_exchange(
        port, fmt::format("GET /api/about HTTP/1.0\r\nHost: 127.0.0.1:{}\r\n\r\n", port));
    return answer.starts_with("HTTP/1.0 200");
  } catch (const std::system_error&) {
    return false;
  }
}

void StartToFirstAnswer(benchmark::State& state) {
  double rss = 0;
  double peak = 0;
  for (auto _ : state) {
    // A new home for each iteration makes every start a first one. It is declared before the
    // child, so it is removed after it.
    const files::TempDir home;
    const int port = test::free_port();
    const auto start = std::chrono::steady_clock::now();
    process::Child app({.argv = {(test::bundle_dir() / "Quillmoor").string()},
                        .environment = {{"KD_HOME", home.path().string()},
                                        {"LEADS_PORT", std::to_string(port)},
                                        {"QM_SERVE", "1"}}});
    // Asks again without a pause, since a sleep would be added to the measured time.
    while (!about_answers(port)) {
    }
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    // Idle after the interface's first requests.
    for (int request = 0; request < 20; ++request) {
      test::raw_exchange(port, fmt::format("GET / HTTP/1.0\r\nHost: 127.0.0.1:{}\r\n\r\n", port));
    }
    // Read while the app still runs, as its entry under /proc goes when it ends. The counters keep
    // the highest value of all iterations.
    rss = std::max(rss, resident_mb(app.pid(), "VmRSS:"));
    peak = std::max(peak, resident_mb(app.pid(), "VmHWM:"));
    app.signal(SIGTERM);
    // Waits for the end, so that no old process runs beside the next start.
    app.wait();
  }
  state.counters["areas"] = static_cast<double>(shipped_areas());
  state.counters["idle_rss_mb"] = rss;
  state.counters["peak_rss_mb"] = peak;
}

// The manual time ends at the first good answer, so the idle requests and the shutdown are left
// out.
BENCHMARK(StartToFirstAnswer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace qm
