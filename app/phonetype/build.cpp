#include "app/phonetype/build.h"

#include <array>
#include <stdexcept>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "app/phonetype/report.h"
#include "common/scope_exit.h"

namespace qm::phonetype {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t BATCH = 50'000;
constexpr std::size_t PAUSE_EVERY = 5'000;
constexpr Duration PAUSE = 2ms;

// The regions whose numbers the block data serves: the United States, then Canada.
constexpr std::array<std::string_view, 64> COVERED = {
    "AK", "AL", "AR", "AZ", "CA", "CO", "CT", "DC", "DE", "FL", "GA", "HI", "IA", "ID", "IL", "IN",
    "KS", "KY", "LA", "MA", "MD", "ME", "MI", "MN", "MO", "MS", "MT", "NC", "ND", "NE", "NH", "NJ",
    "NM", "NV", "NY", "OH", "OK", "OR", "PA", "RI", "SC", "SD", "TN", "TX", "UT", "VA", "VT", "WA",
    "WI", "WV", "WY", "AB", "BC", "MB", "NB", "NL", "NS", "NT", "NU", "ON", "PE", "QC", "SK", "YT"};

// The area codes of the other members of the numbering plan.
constexpr std::array<std::pair<int, std::string_view>, 27> NANP_ELSEWHERE = {{
    {242, "BS"}, {246, "BB"}, {264, "AI"}, {268, "AG"}, {284, "VG"}, {340, "VI"}, {345, "KY"},
    {441, "BM"}, {473, "GD"}, {649, "TC"}, {658, "JM"}, {664, "MS"}, {670, "MP"}, {671, "GU"},
    {684, "AS"}, {721, "SX"}, {758, "LC"}, {767, "DM"}, {784, "VC"}, {787, "PR"}, {809, "DO"},
    {829, "DO"}, {849, "DO"}, {868, "TT"}, {869, "KN"}, {876, "JM"}, {939, "PR"},
}};

bool is_covered(std::string_view region) {
  for (const std::string_view code : COVERED) {
    if (code == region) return true;
  }
  return false;
}

const char* const STAGED_SCHEMA =
    "CREATE TABLE blocks (npa INTEGER, nxx INTEGER, x TEXT, ocn TEXT, company TEXT, ctype TEXT, "
    "rc TEXT, region TEXT, effdate TEXT, discdate TEXT, udate TEXT)";

// Regions in the order first seen, with their votes.
using Votes = std::vector<std::pair<std::string, std::int64_t>>;

void vote(std::unordered_map<int, Votes>& votes, const BlockRecord& record) {
  Votes& regions = votes[record.npa];
  for (auto& [region, count] : regions) {
    if (region == record.region) {
      ++count;
      return;
    }
  }
  regions.emplace_back(record.region, 1);
}

const std::string& winner(const Votes& regions) {
  const std::pair<std::string, std::int64_t>* best = &regions.front();
  for (const auto& entry : regions) {
    if (entry.second > best->second) best = &entry;
  }
  return best->first;
}

std::int64_t insert(sqlite::Connection& staged, std::vector<BlockRecord>& batch) {
  for (const BlockRecord& r : batch) {
    staged.execute("INSERT INTO blocks VALUES (?,?,?,?,?,?,?,?,?,?,?)", r.npa, r.nxx, r.x, r.ocn,
                   r.company, r.ctype, r.rc, r.region, r.effdate, r.discdate, r.udate);
  }
  const auto count = static_cast<std::int64_t>(batch.size());
  batch.clear();
  return count;
}

}  // namespace

BuildResult build(Store& store, const std::map<std::string, std::string, std::less<>>& archives,
                  const Progress& progress, const Context& context) {
  const auto step = [&](int percent, const std::string& what) {
    if (progress) progress(percent, what);
  };
  Clock& clock = store.clock();
  const std::string today = format_local(clock.now(), "%Y%m%d");

  fs::create_directories(store.folder());
  const fs::path staged_path = store.path().string() + ".build";
  const auto remove_staged = [&] {
    std::error_code ignored;
    fs::remove(staged_path, ignored);
    fs::remove(staged_path.string() + "-journal", ignored);
  };
  // What a killed build left behind is of no use.
  remove_staged();
  const ScopeExit cleanup(remove_staged);

  std::int64_t records = 0;
  std::unordered_map<int, Votes> votes;
  {
    // A scratch file: it needs no journal, as a failure throws all of it away.
    sqlite::Connection staged(staged_path, 30s);
    (void)staged.scalar("PRAGMA journal_mode=OFF");
    staged.execute_script("PRAGMA synchronous=OFF");
    staged.execute_script(STAGED_SCHEMA);

    std::unordered_map<std::uint32_t, std::string> exchange_ocn;
    std::vector<BlockRecord> batch;
    batch.reserve(BATCH);
    for (std::size_t i = 0; i < std::size(SOURCES); ++i) {
      const std::string_view name = SOURCES[i];
      step(40 + 15 * static_cast<int>(i), "building " + std::string(name));
      const auto archive = archives.find(name);
      if (archive == archives.end()) {
        throw std::invalid_argument("the report " + std::string(name) + " is missing");
      }
      const std::unique_ptr<RecordStream> stream = parse_report(name, archive->second);
      BlockRecord record;
      std::size_t kept = 0;
      while (stream->next(record)) {
        const std::uint32_t exchange =
            static_cast<std::uint32_t>(record.npa) * 1000u + static_cast<std::uint32_t>(record.nxx);
        const bool effective = record.effdate.empty() || record.effdate <= today;
        if (record.x == "A") {
          if (effective) exchange_ocn[exchange] = record.ocn;
        } else if (effective) {
          // The exchange's own record answers for a block of the same carrier.
          const auto owner = exchange_ocn.find(exchange);
          if (owner != exchange_ocn.end() && owner->second == record.ocn) continue;
        }
        vote(votes, record);
        batch.push_back(std::move(record));
        if (++kept % PAUSE_EVERY == 0) {
          context.throw_if_done();
          clock.sleep(PAUSE);
        }
        if (batch.size() >= BATCH) records += insert(staged, batch);
      }
      records += insert(staged, batch);
    }
    if (records < MIN_RECORDS) {
      throw std::runtime_error(
          fmt::format("the number data looks incomplete ({} records)", records));
    }
    staged.commit();
  }
  context.throw_if_done();

  step(88, "indexing");
  const std::string stamp = iso(clock.now());
  const std::string data_date = format_local(clock.now(), "%Y-%m-%d");
  BuildResult result{.records = records};
  {
    sqlite::Connection live = store.connect();
    live.execute("ATTACH DATABASE ? AS staged", staged_path.string());
    live.execute("BEGIN IMMEDIATE");
    live.execute("DELETE FROM main.blocks");
    live.execute("DROP INDEX IF EXISTS main.blocks_key");
    live.execute("INSERT INTO main.blocks SELECT * FROM staged.blocks ORDER BY rowid");
    live.execute("CREATE INDEX main.blocks_key ON blocks(npa, nxx, x)");
    live.execute("DELETE FROM main.npas");

    std::map<int, std::pair<std::string, bool>> regions;  // region, and whether it is covered
    for (const auto& [npa, candidates] : votes) {
      const std::string& region = winner(candidates);
      regions[npa] = {region, is_covered(region)};
    }
    for (const auto& [npa, region] : NANP_ELSEWHERE) {
      auto& entry = regions[npa];
      if (!entry.second) entry = {std::string(region), false};
    }
    for (const auto& [npa, entry] : regions) {
      live.execute("INSERT INTO main.npas (npa, region, us, synced_at) VALUES (?, ?, ?, ?)", npa,
                   entry.first, entry.second ? 1 : 0, stamp);
      if (entry.second) ++result.npas;
    }
    meta_set(live, "source", SOURCE_TAG);
    meta_set(live, "records", std::to_string(records));
    meta_set(live, "last_full_sync", stamp);
    meta_set(live, "data_date", data_date);
    live.execute("DELETE FROM main.meta WHERE k IN ('next_try_at', 'last_error')");
    context.throw_if_done();
    live.commit();
    // The journal held all the new data; it need not stay that large.
    (void)live.scalar("PRAGMA main.wal_checkpoint(TRUNCATE)");
  }
  store.data_replaced();
  step(100, "done");
  return result;
}

}  // namespace qm::phonetype
