// The lead routes over HTTP on 200,000 leads of one list: a page of the lead table, the
// statistics, a text search, a sort by company and one by city, the full CSV export and
// relabelling the list.
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "app/server/leads/sort_keys.h"
#include "app/server/leads/test_server.h"

namespace qm::leads {
namespace {

constexpr int LEADS = 200'000;

constexpr std::array<std::string_view, 10> CATEGORIES = {"Plumber",
                                                         "Plumber",
                                                         "Plumber",
                                                         "Plumber",
                                                         "Plumbing supply store",
                                                         "Drainage service",
                                                         "Water heater installation service",
                                                         "Plumber",
                                                         "Pizza restaurant",
                                                         "Hair salon"};
// Names and cities in an order of their own, not that of the ids, and one in twenty with an
// accent, spread over the alphabet as Quebec's are among others: a sort that folds its texts at
// every comparison meets them all the way through.
constexpr std::array<std::string_view, 20> NAMES = {
    "Smith",   "Johnson", "Nguyen",   "O'Brien", "Brown",  "Garcia", "Miller",
    "Davis",   "Wilson",  "Anderson", "Taylor",  "Thomas", "Moore",  "Martin",
    "Jackson", "White",   "Harris",   "Clark",   "Lewis",  "Young"};
constexpr std::array<std::string_view, 10> ACCENTED_NAMES = {
    "Café Côté",    "Plomberie Bélanger", "Émile Gagné",     "Müller & Söhne",     "Łukasz Nowak",
    "Señora Núñez", "Thérèse Pelletier",  "Électricité Roy", "Chauffage Lévesque", "Zoë Ørsted"};
constexpr std::array<std::string_view, 19> CITIES = {
    "Austin",  "Dallas", "Houston", "San Antonio", "El Paso",  "Waco",    "Plano",
    "Laredo",  "Irving", "Frisco",  "McKinney",    "Amarillo", "Killeen", "Lubbock",
    "Midland", "Odessa", "Tyler",   "Beaumont",    "Abilene"};
constexpr std::array<std::string_view, 5> ACCENTED_CITIES = {"Montréal", "Québec", "Lévis",
                                                             "Trois-Rivières", "Saint-Jérôme"};

// A mix of the row number, so that neighbouring ids get unrelated names.
std::uint64_t mixed(std::uint64_t i) {
  i = (i ^ (i >> 30)) * 0xbf58476d1ce4e5b9U;
  i = (i ^ (i >> 27)) * 0x94d049bb133111ebU;
  return i ^ (i >> 31);
}

template <std::size_t N, std::size_t M>
std::string_view pick(std::uint64_t mix, const std::array<std::string_view, N>& plain,
                      const std::array<std::string_view, M>& accented) {
  return mix % 20 == 0 ? accented[(mix / 20) % M] : plain[(mix / 20) % N];
}

constexpr std::array<std::string_view, 5> LINES = {"mobile", "landline", "voip", "", "mobile"};

// One server with one list of LEADS leads, made once for all the benchmarks.
test::TestServer& server() {
  static const std::unique_ptr<test::TestServer> SERVER = [] {
    auto made = std::make_unique<test::TestServer>();
    const std::int64_t job = made->add_job({{"skip_unrelated", 1}});
    sqlite::Connection connection = made->db();
    for (int i = 0; i < LEADS; ++i) {
      const std::string_view line = LINES[i % LINES.size()];
      const std::uint64_t mix = mixed(i);
      connection.execute(
          "INSERT INTO leads (job_id, company, phone, email, website, address, city, state, "
          "postal, category, rating, reviews, place_id, toll_free, created_at, area_id, region, "
          "line_type, carrier) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
          job,
          fmt::format("{} {} & Sons {}", pick(mix, NAMES, ACCENTED_NAMES), CATEGORIES[i % 7], i),
          fmt::format("+1512{:07}", i), i % 5 == 0 ? fmt::format("info{}@example.com", i) : "",
          i % 4 == 0 ? fmt::format("https://facebook.com/biz{}", i)
                     : fmt::format("https://biz{}.example.com/", i),
          fmt::format("{} Main Street", i % 9000), pick(mix >> 16, CITIES, ACCENTED_CITIES), "TX",
          fmt::format("787{:02}", i % 100), CATEGORIES[i % CATEGORIES.size()],
          fmt::format("{:.1f}", 1 + (i % 40) / 10.0), std::to_string(i % 500),
          fmt::format("ChIJ{:012}", i), 0, fmt::format("2026-12-{:02} 10:00:00", 1 + i % 28), "u1",
          "TX", line.empty() ? sqlite::Value() : sqlite::Value(line),
          line.empty() ? "" : "Verizon");
    }
    // The sort keys that the import would have written.
    fill_sort_keys(connection, "leads");
    connection.commit();
    return made;
  }();
  return *SERVER;
}

void get(benchmark::State& state, const std::string& path) {
  test::TestServer& served = server();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const http::Response response = served.get(path);
    if (response.status != 200) state.SkipWithError(response.body.c_str());
    bytes = response.body.size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_LeadsPage(benchmark::State& state) { get(state, "/api/leads?page=3"); }
void BM_Stats(benchmark::State& state) { get(state, "/api/stats"); }
void BM_Search(benchmark::State& state) { get(state, "/api/leads?q=S%C3%B6ns+1999"); }
// The second page, as the interface asks it: ascending on the first click, descending on the next.
void BM_Sort(benchmark::State& state, std::string_view key, std::string_view direction) {
  get(state, fmt::format("/api/leads?sort={}&dir={}&page=2", key, direction));
}
void BM_ExportCsv(benchmark::State& state) { get(state, "/api/export"); }

// Hides a tenth of the list and brings it back, by turns.
void BM_Relabel(benchmark::State& state) {
  test::TestServer& served = server();
  // The leads came in without the import, which would have set the unrelated ones aside as they
  // arrived: that first sorting of the list is done before the timing, so that each timed change
  // moves the 20,000 leads of one label.
  served.post("/api/jobs/1/labels", R"({"label": "Plumbing supply store", "keep": true})");
  bool keep = false;
  std::int64_t moved = 0;
  for (auto _ : state) {
    const http::Response response =
        served.post("/api/jobs/1/labels",
                    fmt::format(R"({{"label": "Plumbing supply store", "keep": {}}})", keep));
    if (response.status != 200) state.SkipWithError(response.body.c_str());
    moved = json::parse(response.body).at("moved").as_int64();
    keep = !keep;
  }
  state.counters["moved"] = static_cast<double>(moved);
}

// A change that moves nothing: what judging the list's leads costs alone.
void BM_RelabelNoMove(benchmark::State& state) {
  test::TestServer& served = server();
  for (auto _ : state) {
    const http::Response response =
        served.post("/api/jobs/1/labels", R"({"label": "Hair salon", "keep": false})");
    if (response.status != 200) state.SkipWithError(response.body.c_str());
  }
}

BENCHMARK(BM_LeadsPage)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_Stats)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_Search)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK_CAPTURE(BM_Sort, company_asc, "company", "asc")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);
BENCHMARK_CAPTURE(BM_Sort, company_desc, "company", "desc")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);
BENCHMARK_CAPTURE(BM_Sort, city_asc, "city", "asc")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);
BENCHMARK_CAPTURE(BM_Sort, city_desc, "city", "desc")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);
BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_Relabel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);
BENCHMARK(BM_RelabelNoMove)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);

}  // namespace
}  // namespace qm::leads
