// Rebuilding the number database from a million report rows, while numbers are being checked.
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "app/phonetype/phonetype.h"
#include "common/files.h"
#include "common/testing/zip.h"
#include "tests/standins/service/number_service.h"

namespace qm::phonetype {
namespace {

// area_codes adds up planned rows until this target is met. Sixteen codes plan 15 * 2730 + 780 =
// 41,730 rows, so 23 such groups and 15 US codes reach 1,000,740 rows with 383 codes.
constexpr std::size_t TARGET_ROWS = 1'000'000;

const char* const US_REGIONS[] = {"AL", "AZ", "CA", "CO", "FL", "GA", "IL", "NY", "OH", "TX"};
const char* const CA_REGIONS[] = {"AB", "BC", "ON", "QC"};

// Refuses codes that end in 11, codes that start with 5, 8 or 9, and the two exceptions 700 and
// 710. 411 fails because tens and ones are both 1, while 212 passes.
bool is_geographic(int npa) {
  const int tens = npa / 10 % 10;
  const int ones = npa % 10;
  return !(tens == 1 && ones == 1) && npa / 100 != 5 && npa / 100 != 8 && npa / 100 != 9 &&
         npa != 700 && npa != 710;
}

// US area codes hold 2,730 rows each (exchanges and blocks), Canadian ones 780.
std::vector<std::pair<int, std::string>> area_codes(std::size_t rows) {
  std::vector<std::pair<int, std::string>> codes;
  std::size_t planned = 0;
  for (int npa = 201; npa < 800 && planned < rows; ++npa) {
    if (!is_geographic(npa)) continue;
    // The size before the append is the index of the new code, so indexes 15, 31, 47 and so on
    // become Canadian. The region on the next line is picked by the same index.
    const bool canadian = codes.size() % 16 == 15;
    codes.emplace_back(npa,
                       canadian ? CA_REGIONS[codes.size() % 4] : US_REGIONS[codes.size() % 10]);
    planned += canadian ? 780 : 2730;
  }
  return codes;
}

// The resident set's peak since the last reset; Linux only.
double peak_rss_mb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The kernel gives this value in kB. stod skips the blanks after the colon and stops at the
    // unit, so "VmHWM:  204800 kB" becomes 200.
    if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1024.0;
  }
  // Zero means that the status file could not be read or has no such line, not that no memory was
  // used.
  return 0;
}

// Writing 5 sets the recorded peak back to the current resident set. The temporary stream closes
// at the end of the statement, so the write is flushed before the caller goes on.
void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BuildFromAMillionRows(benchmark::State& state) {
  const auto codes = area_codes(TARGET_ROWS);
  std::map<std::string, std::string> archives;
  std::size_t rows = 0;
  for (const standin::Report& report : standin::make_reports(codes)) {
    rows += report.rows;
    archives[report.name] = qm::test::zip(report.name + ".txt", report.text);
  }
  standin::NumberService service(archives);
  // The peak is a figure of the whole process, so this map is emptied before the measured sync.
  archives.clear();

  files::TempDir folder;
  PhoneType phones(
      {.data = folder / "data", .bundled = folder / "bundle", .mirror = service.url()});
  phones.sync();  // the old data, which answers during the rebuild

  for (auto _ : state) {
    // Shared with the checker thread: it keeps asking for as long as this is true.
    std::atomic<bool> building = true;
    std::atomic<std::int64_t> checks = 0, unanswered = 0, slowest_us = 0;
    std::jthread checker([&] {
      // Every check misses the block cache, so each reads the database.
      for (std::int64_t i = 0; building; ++i) {
        const auto& [npa, region] = codes[static_cast<std::size_t>(i) % codes.size()];
        // The ranges 200 to 999 and 1000 to 9999 keep the number at ten digits. For i = 15 the
        // code is 217, the exchange 200 + 15 / 7 = 202 and the rest 1015, which gives 2172021015.
        const std::string number = std::to_string(npa) + std::to_string(200 + i / 7 % 800) +
                                   std::to_string(1000 + i % 9000);
        const auto start = std::chrono::steady_clock::now();
        const ClassifyResult result = phones.classify(number);
        const auto spent = std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count();
        if (result.line_type == LineType::pending) ++unanswered;
        // A plain compare and store is enough for the maximum, since the checker is the only
        // thread that writes it.
        if (spent > slowest_us) slowest_us = spent;
        ++checks;
      }
    });
    // Reset only now, so that the peak leaves out the making of the reports and the first sync.
    reset_peak_rss();
    const auto start = std::chrono::steady_clock::now();
    const BuildResult result = phones.sync();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Must come before the join, or the checker would loop forever. The join in turn lets the
    // counters below read final values.
    building = false;
    checker.join();

    state.SetIterationTime(seconds);
    state.counters["report_rows"] = static_cast<double>(rows);
    state.counters["stored_records"] = static_cast<double>(result.records);
    state.counters["peak_rss_MB"] = peak_rss_mb();
    state.counters["checks"] = static_cast<double>(checks);
    state.counters["pending_checks"] = static_cast<double>(unanswered);
    state.counters["slowest_check_ms"] = static_cast<double>(slowest_us) / 1000.0;
  }
}

// The time comes from SetIterationTime, which covers the second sync alone and not the start and
// end of the checker.
BENCHMARK(BuildFromAMillionRows)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// 200,000 numbers over 100,000 blocks, half of them met for the first time.
void ClassifyNumbersOfManyBlocks(benchmark::State& state) {
  standin::NumberService service;
  files::TempDir folder;
  PhoneType phones(
      {.data = folder / "data", .bundled = folder / "bundle", .mirror = service.url()});
  phones.sync();
  const auto& codes = standin::area_codes();
  std::vector<std::string> numbers;
  for (int i = 0; numbers.size() < 200'000; ++i) {
    // Two neighbouring numbers share a block: i = 4 and i = 5 both give block 2.
    const int block = i / 2;
    const auto& [npa, region] = codes[static_cast<std::size_t>(block) % codes.size()];
    // The exchange moves on by one once each area code has had a block. Block 2 takes the third
    // code, exchange 200 and block digit 2, so i = 5 ends in 2002105.
    const int nxx = 200 + block / static_cast<int>(codes.size()) % 800;
    numbers.push_back(std::to_string(npa) + std::to_string(nxx) + std::to_string(block % 10) +
                      std::to_string(100 + i % 900));
  }
  for (auto _ : state) {
    std::int64_t pending = 0;
    for (const std::string& number : numbers) {
      if (phones.classify(number).line_type == LineType::pending) ++pending;
    }
    state.counters["pending"] = static_cast<double>(pending);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(numbers.size()));
}

// A second pass would find every block already met, so a single iteration keeps the mix of new and
// known blocks.
BENCHMARK(ClassifyNumbersOfManyBlocks)->Iterations(1)->Unit(benchmark::kMillisecond);

// One number of a cached block checked on several threads at once, as the validator's workers
// do: what they share must not make them wait for each other.
void ClassifyOnSeveralThreads(benchmark::State& state) {
  // The benchmark's threads all run this function. The statics are built once, while the other
  // threads wait, and are kept for the later thread counts.
  static standin::NumberService service;
  static files::TempDir folder;
  static PhoneType phones(
      {.data = folder / "data", .bundled = folder / "bundle", .mirror = service.url()});
  // The comma expression puts the sync into the initialiser of a static, so it runs once and is
  // finished before a thread passes this line.
  static const bool synced = (phones.sync(), true);
  benchmark::DoNotOptimize(synced);
  const std::string number = std::to_string(standin::area_codes().front().first) + "2001234";
  for (auto _ : state) benchmark::DoNotOptimize(phones.classify(number));
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(ClassifyOnSeveralThreads)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

}  // namespace
}  // namespace qm::phonetype
