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

// Rows go in by the hundred, which saves most of the cost of a statement.
constexpr std::size_t ROWS_A_STATEMENT = 100;

const std::string& insert_sql(std::size_t rows) {
  static const std::string MANY = [] {
    std::string sql = "INSERT INTO blocks VALUES ";
    for (std::size_t i = 0; i < ROWS_A_STATEMENT; ++i) {
      sql += i == 0 ? "" : ",";
      sql += "(?,?,?,?,?,?,?,?,?,?,?)";
    }
    return sql;
  }();
  static const std::string ONE = "INSERT INTO blocks VALUES (?,?,?,?,?,?,?,?,?,?,?)";
  return rows == ROWS_A_STATEMENT ? MANY : ONE;
}

// Stores the first `size` records of `batch`, whose slots are then free to be filled again.
std::int64_t insert(sqlite::Connection& staged, const std::vector<BlockRecord>& batch,
                    std::size_t size) {
  sqlite::Values values;
  values.reserve(11 * ROWS_A_STATEMENT);
  std::size_t done = 0;
  while (done < size) {
    const std::size_t rows = size - done >= ROWS_A_STATEMENT ? ROWS_A_STATEMENT : 1;
    values.clear();
    for (std::size_t i = done; i < done + rows; ++i) {
      const BlockRecord& r = batch[i];
      for (sqlite::Value value :
           {sqlite::Value(r.npa), sqlite::Value(r.nxx), sqlite::Value(r.x), sqlite::Value(r.ocn),
            sqlite::Value(r.company), sqlite::Value(r.ctype), sqlite::Value(r.rc),
            sqlite::Value(r.region), sqlite::Value(r.effdate), sqlite::Value(r.discdate),
            sqlite::Value(r.udate)}) {
        values.push_back(std::move(value));
      }
    }
    staged.execute(insert_sql(rows), values);
    done += rows;
  }
  return static_cast<std::int64_t>(size);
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
  BuildResult result;
  {
    // The new database, whole, in a file of its own. It needs no journal: a failure throws all
    // of it away.
    sqlite::Connection staged(staged_path, 30s);
    (void)staged.scalar("PRAGMA journal_mode=OFF");
    staged.execute_script("PRAGMA synchronous=OFF");
    create_schema(staged);
    staged.execute_script("DROP INDEX blocks_key");

    std::unordered_map<int, Votes> votes;
    std::unordered_map<std::uint32_t, std::string> exchange_ocn;
    // The parsers write into the slots, so that their texts' room serves again.
    std::vector<BlockRecord> batch(BATCH);
    std::size_t filled = 0;
    for (std::size_t i = 0; i < std::size(SOURCES); ++i) {
      const std::string_view name = SOURCES[i];
      step(40 + 15 * static_cast<int>(i), "building " + std::string(name));
      const auto archive = archives.find(name);
      if (archive == archives.end()) {
        throw std::invalid_argument("the report " + std::string(name) + " is missing");
      }
      const std::unique_ptr<RecordStream> stream = parse_report(name, archive->second);
      std::size_t kept = 0;
      while (stream->next(batch[filled])) {
        const BlockRecord& record = batch[filled];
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
        ++filled;
        if (++kept % PAUSE_EVERY == 0) {
          context.throw_if_done();
          clock.sleep(PAUSE);
        }
        if (filled == BATCH) {
          records += insert(staged, batch, filled);
          filled = 0;
        }
      }
      records += insert(staged, batch, filled);
      filled = 0;
    }
    if (records < MIN_RECORDS) {
      throw std::runtime_error(
          fmt::format("the number data looks incomplete ({} records)", records));
    }
    context.throw_if_done();

    step(88, "indexing");
    staged.execute_script("CREATE INDEX blocks_key ON blocks(npa, nxx, x)");
    const std::string stamp = iso(clock.now());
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
      staged.execute("INSERT INTO npas (npa, region, us, synced_at) VALUES (?, ?, ?, ?)", npa,
                     entry.first, entry.second ? 1 : 0, stamp);
      if (entry.second) ++result.npas;
    }
    meta_set(staged, "source", SOURCE_TAG);
    meta_set(staged, "records", std::to_string(records));
    meta_set(staged, "last_full_sync", stamp);
    meta_set(staged, "data_date", format_local(clock.now(), "%Y-%m-%d"));
    staged.commit();
  }
  context.throw_if_done();

  // The new content takes the old one's place at once, in one transaction; readers go on reading
  // the old until it commits. The retry time and the last error go with the old content.
  {
    sqlite::Connection live = store.connect();
    live.replace_with(staged_path);
    // The journal held all the new data; it need not stay that large.
    (void)live.scalar("PRAGMA wal_checkpoint(TRUNCATE)");
  }
  result.records = records;
  store.data_replaced();
  step(100, "done");
  return result;
}

}  // namespace qm::phonetype
