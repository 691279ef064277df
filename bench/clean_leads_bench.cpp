// The cleaning tool over a results file of 100,000 engine rows of 36 columns, about 1 KB each,
// every one with a website, e-mail addresses and an address; and, as a baseline, the mere
// reading of that file's records.
#include <array>
#include <sstream>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sys/resource.h>

#include "app/clean_leads/tool.h"
#include "bench/engine_columns.h"
#include "common/csv.h"
#include "common/files.h"

namespace qm::clean_leads {
namespace {

constexpr std::size_t ROWS = 100'000;

using bench::COLUMNS;

constexpr std::array<std::string_view, 4> CITIES = {"Springfield", "Columbus", "Austin", "Salem"};
constexpr std::array<std::string_view, 4> STATES = {"IL", "OH", "TX", "OR"};

// Builds the whole file in memory. The fields go in by position, so the calls to add must keep the
// order and the number of COLUMNS; a field left out would shift all those after it under the wrong
// names.
std::string results_file() {
  std::string out;
  csv::Writer writer(out, "\n");
  writer.write(COLUMNS);
  for (std::size_t i = 0; i < ROWS; ++i) {
    // The same index picks the city and its state, so the pairs stay true: row 1 is in Columbus,
    // OH.
    const std::string_view city = CITIES[i % CITIES.size()];
    const std::string_view state = STATES[i % STATES.size()];
    const std::string zip = fmt::format("{:05}", 10000 + i % 89999);
    const std::string street = fmt::format("{} Main St", 100 + i % 900);
    const std::string domain = fmt::format("plumbing{}.com", i);
    writer.add(fmt::format("{}", i % 500));
    writer.add(fmt::format("https://www.google.com/maps/place/x/data=!4m7!3m6!1s0x{:x}", i));
    writer.add(fmt::format("Joe's Plumbing & Heating No. {}", i));
    writer.add("Plumber");
    writer.add(fmt::format("{}, {}, {} {}", street, city, state, zip));
    writer.add(R"({"Monday":["8 AM-5 PM"],"Tuesday":["8 AM-5 PM"]})");
    writer.add(R"({"Monday":{"8":12,"9":30,"10":45}})");
    writer.add(fmt::format("https://www.{}/?utm_source=gmb&utm_medium=organic&ref=maps", domain));
    // Each row gets a phone number of its own: the area code runs from 200 to 899, and the middle
    // part goes up by one every 700 rows. Row 701 has (201) 201-0701.
    writer.add(fmt::format("({}) {:03}-{:04}", 200 + i % 700, 200 + (i / 700) % 700, i % 10000));
    writer.add("86HJW8XV+2Q");
    writer.add(fmt::format("{}", 1 + i % 2000));
    writer.add(fmt::format("{:.1f}", 3.0 + static_cast<double>(i % 20) / 10));
    writer.add(R"({"1":2,"2":1,"3":4,"4":20,"5":90})");
    writer.add("39.7817213");
    writer.add("-89.6501481");
    // Seventeen digits, above 2^53: read as a double, the numbers of neighbouring rows would fall
    // together.
    writer.add(fmt::format("{}", 10'000'000'000'000'000ULL + i));
    // One row in fifty is closed, 2,000 of the 100,000.
    writer.add(i % 50 == 0 ? "Permanently closed" : "");
    writer.add("Family-owned plumbing and heating company serving the area since 1985.");
    writer.add(fmt::format("https://search.google.com/local/reviews?placeid=ChIJ{}", i));
    writer.add("https://lh5.googleusercontent.com/p/AF1QipN");
    writer.add("America/Chicago");
    writer.add("$$");
    writer.add(fmt::format("0x{:x}:0x{:x}", i * 7919, i * 104729));
    writer.add(R"([{"title":"All","image":""}])");
    writer.add("");
    writer.add("");
    writer.add(R"({"link":"","source":""})");
    writer.add(R"({"id":"1","name":"Joe","link":""})");
    writer.add(fmt::format(R"({{"borough":"","street":"{}","city":"{}","postal_code":"{}",)"
                           R"("state":"{}","country":"US"}})",
                           street, city, zip, state));
    writer.add(R"([{"id":"service_options","options":[]}])");
    writer.add(R"([{"Name":"Ann","Rating":5}])");
    writer.add("");
    // Four candidates of different kinds: an address that is the same in every row, an image name
    // in the shape of an address, and two addresses at the row's own domain.
    writer.add(fmt::format("joe.smith@gmail.com; logo@2x.png; info@{0}; office@{0}", domain));
    writer.add(fmt::format("ChIJ{:016x}", i));
    writer.add("Plumber, Heating contractor");
    writer.add("");
    writer.end_record();
  }
  return out;
}

// The file on disk that both benchmarks read. It is made at the first call of get() and stays,
// with its temporary folder, until the program ends.
class ResultsFile {
 public:
  static const ResultsFile& get() {
    static const ResultsFile file;
    return file;
  }

  const files::TempDir& folder() const { return folder_; }
  fs::path path() const { return folder_ / "raw.csv"; }
  std::size_t size() const { return size_; }

 private:
  // Only the size is kept; the text itself is freed once it is on disk.
  ResultsFile() {
    const std::string content = results_file();
    size_ = content.size();
    files::replace(path(), content);
  }

  files::TempDir folder_;
  std::size_t size_ = 0;
};

void rows_per_second(benchmark::State& state) {
  // Counts rows as items, so the reported items per second are rows per second.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * ROWS));
  state.counters["bytes_per_row"] =
      static_cast<double>(ResultsFile::get().size()) / static_cast<double>(ROWS);
  // The peak is that of the whole process and never falls. It includes making the file, and a
  // benchmark that runs second reports at least the peak of the first. Linux gives it in KiB,
  // hence the division by 1024.
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_memory_mb"] = static_cast<double>(usage.ru_maxrss) / 1024;
}

void BM_CleanLeadsTool(benchmark::State& state) {
  // Fetched ahead of the loop, so that making the file is not timed.
  const ResultsFile& file = ResultsFile::get();
  const ToolOptions options{.input = {file.path()}, .outdir = file.folder() / "out"};
  for (auto _ : state) {
    std::ostringstream summary;
    run_tool(options, summary);
    benchmark::DoNotOptimize(summary);
  }
  rows_per_second(state);
}
BENCHMARK(BM_CleanLeadsTool)->Unit(benchmark::kMillisecond)->UseRealTime();

// Only reads the file and its records, as a baseline for the cleaning.
void BM_ReadRecordsOnly(benchmark::State& state) {
  const ResultsFile& file = ResultsFile::get();
  for (auto _ : state) {
    // The read stands inside the loop because the cleaning, too, starts from the file on disk.
    const std::string content = files::read(file.path());
    csv::Reader reader(content);
    csv::Record record;
    std::size_t fields = 0;
    while (reader.next(record)) fields += record.size();
    // Using the sum keeps the compiler from dropping the loop that counts the fields.
    benchmark::DoNotOptimize(fields);
  }
  rows_per_second(state);
}
// Wall-clock time in the same unit as the cleaning, so that the two results can be set side by
// side.
BENCHMARK(BM_ReadRecordsOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace qm::clean_leads
