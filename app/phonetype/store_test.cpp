/*
 * Runs the store on a real SQLite file in a temporary folder, with a clock that the tests move
 * themselves. Tests write rows through a connection of their own, commit, and then ask the store.
 * To tell a cached answer from a fresh one, several change the stored ocn from OLD to NEW behind
 * the store's back: OLD then means that the cache answered, NEW that the database was read again.
 * The last test lets threads race to create the file.
 */
#include "app/phonetype/store.h"

#include <atomic>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "common/files.h"
#include "common/testing/clocks.h"

namespace qm::phonetype {
namespace {

namespace fs = std::filesystem;

// The store takes its folder from temp_ and keeps a reference to clock_, so it is declared after
// both: built last, destroyed first.
class StoreTest : public testing::Test {
 protected:
  // Rows of `blocks` as (nxx, x, ocn, effdate, discdate), all of area code 404.
  void add_blocks(
      std::initializer_list<std::tuple<int, const char*, const char*, const char*, const char*>>
          rows) {
    sqlite::Connection connection = store_.connect();
    for (const auto& [nxx, x, ocn, effdate, discdate] : rows) {
      // The statement names no columns, so its values must follow the column order of the table.
      // An x of 'A' stands for the whole exchange, a digit for one thousand.
      connection.execute(
          "INSERT INTO blocks VALUES (404, ?, ?, ?, 'ACME', 'W', 'RC', 'GA', ?, ?, '')", nxx, x,
          ocn, effdate, discdate);
    }
    // The lookups read through other connections, which see the rows only once they are committed.
    connection.commit();
  }

  // Gives the answer as text, such as NEW/block, EXCH/exchange or none. Each call also leaves its
  // answer in the store's cache, even none.
  std::string found(int nxx, char x) {
    const Lookup lookup = store_.block_record(404, nxx, x);
    if (!lookup.record) return "none";
    return lookup.record->ocn + (lookup.level == Level::block ? "/block" : "/exchange");
  }

  std::vector<std::string> folder_entries() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(store_.folder())) {
      names.push_back(entry.path().filename().string());
    }
    // A directory is listed in no fixed order. Sorted, numbers.sqlite comes before its longer
    // corrupt- name, which is then back().
    std::ranges::sort(names);
    return names;
  }

  files::TempDir temp_;
  // Noon, so that "today" is the same day in any time zone of the machine.
  test::FakeClock clock_{std::chrono::sys_days{std::chrono::year{2026} / 6 / 15} + 12h};
  Store store_{temp_ / "data" / "nested", clock_};
};

TEST_F(StoreTest, TheFirstConnectionCreatesTheDatabase) {
  sqlite::Connection connection = store_.connect();
  EXPECT_EQ(connection.scalar("PRAGMA journal_mode").text(), "wal");
  std::vector<std::string> names;
  for (const sqlite::Row& row : connection.query("SELECT name FROM sqlite_master ORDER BY name")) {
    names.push_back(row[0].text());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"blocks", "blocks_key", "meta", "npas",
                                             "sqlite_autoindex_meta_1"}));
  meta_set(connection, "records", "1234");
  connection.commit();
  EXPECT_EQ(meta_get(connection, "records"), "1234");
  EXPECT_EQ(meta_get(connection, "missing"), std::nullopt);
  EXPECT_EQ(store_.connect().scalar("SELECT v FROM meta").text(), "1234");
}

TEST_F(StoreTest, ADamagedFileIsSetAsideAndOnlyTheNewestCopyKept) {
  fs::create_directories(store_.folder());
  for (int i = 0; i < 3; ++i) {
    files::replace(store_.path(), "this is no database, only text that fills a page or so");
    files::replace(store_.path().string() + "-wal", "stale journal");
    store_.connect();
    // Gives each copy a name of its own, as the names differ only in their seconds: 00, 01, 02.
    clock_.advance(1s);
  }
  EXPECT_EQ(folder_entries(),
            (std::vector<std::string>{
                "numbers.sqlite",
                "numbers.sqlite.corrupt-" + format_local(clock_.now() - 1s, "%Y%m%d-%H%M%S")}));
  EXPECT_EQ(files::read(store_.folder() / folder_entries().back()).substr(0, 7), "this is");
  EXPECT_EQ(store_.connect().scalar("SELECT COUNT(*) FROM blocks").integer(), 0);
}

TEST_F(StoreTest, IsCorruptTellsDamageFromOtherErrors) {
  EXPECT_TRUE(Store::is_corrupt(sqlite::CorruptionError("file is not a database")));
  EXPECT_TRUE(Store::is_corrupt(sqlite::OperationalError("database disk image is malformed")));
  EXPECT_FALSE(Store::is_corrupt(sqlite::OperationalError("database is locked")));
  EXPECT_FALSE(Store::is_corrupt(std::runtime_error("not a database")));
}

TEST_F(StoreTest, ABlockRecordBeatsItsExchangeWhileItIsActive) {
  // The clock says 20260615. A record counts from its effdate on and no longer on its discdate:
  // FUTURE starts tomorrow, ENDED stopped today, ENDING has one day left.
  add_blocks({
      {234, "A", "EXCH", "20250101", ""},
      {234, "1", "OLD", "20100101", ""},
      {234, "1", "UNDATED", "", ""},
      {234, "1", "NEW", "20200101", ""},
      {234, "2", "FUTURE", "20260616", ""},
      {234, "3", "ENDED", "", "20260615"},
      {234, "4", "ENDING", "", "20260616"},
      {235, "A", "FIRST", "20200101", ""},
      {235, "A", "SAME_DAY", "20200101", ""},
      {236, "A", "LATER", "20270101", ""},
      {236, "5", "UNDATED", "", ""},
      {236, "5", "DATED", "20000101", ""},
  });
  // An empty effdate ranks below any date, so of OLD, UNDATED and NEW the one of 2020 wins.
  EXPECT_EQ(found(234, '1'), "NEW/block");
  EXPECT_EQ(found(234, '2'), "EXCH/exchange");
  EXPECT_EQ(found(234, '3'), "EXCH/exchange");
  EXPECT_EQ(found(234, '4'), "ENDING/block");
  // With equal dates the row inserted first wins.
  EXPECT_EQ(found(235, '7'), "FIRST/exchange");
  EXPECT_EQ(found(236, '1'), "none");
  EXPECT_EQ(found(236, '5'), "DATED/block");
  EXPECT_EQ(found(299, '1'), "none");
}

TEST_F(StoreTest, LookupsAreCachedUntilTheDataIsReplaced) {
  add_blocks({{234, "A", "OLD", "", ""}});
  EXPECT_EQ(found(234, '1'), "OLD/exchange");
  EXPECT_EQ(found(299, '1'), "none");
  {
    sqlite::Connection connection = store_.connect();
    connection.execute("UPDATE blocks SET ocn='NEW'");
    connection.execute(
        "INSERT INTO blocks VALUES (404, 299, 'A', 'ADDED', '', '', '', '', '', '', '')");
    connection.commit();
  }
  EXPECT_EQ(found(234, '1'), "OLD/exchange");
  // The row for 299 exists by now, but the earlier miss was cached like a hit.
  EXPECT_EQ(found(299, '1'), "none");
  store_.data_replaced();
  EXPECT_EQ(found(234, '1'), "NEW/exchange");
  EXPECT_EQ(found(299, '1'), "ADDED/exchange");
}

TEST_F(StoreTest, TheAreaCodesAreReadAgainAfterTenSeconds) {
  EXPECT_TRUE(store_.npa_map()->empty());
  add_blocks({{234, "A", "OLD", "", ""}});
  EXPECT_EQ(found(234, '1'), "OLD/exchange");
  {
    sqlite::Connection connection = store_.connect();
    connection.execute(
        "INSERT INTO npas VALUES (404, 'GA', 1, '2026-06-15T12:00:00', NULL, NULL, NULL)");
    connection.execute("INSERT INTO npas (npa, region) VALUES (787, 'PR')");
    connection.execute("UPDATE blocks SET ocn='NEW'");
    connection.commit();
  }
  // At exactly 10 seconds the old map still serves; it must be older than that to be read again.
  clock_.advance(10s);
  EXPECT_TRUE(store_.npa_map()->empty());
  clock_.advance(1ms);
  const auto map = store_.npa_map();
  EXPECT_EQ(*map, (NpaMap{{404, {"GA", true, true}}, {787, {"PR", false, false}}}));
  // The version changed, so the block cache went too.
  EXPECT_EQ(found(234, '1'), "NEW/exchange");
}

TEST_F(StoreTest, TheBlockCacheIsEmptiedWholeBeyondItsBound) {
  add_blocks({{234, "A", "OLD", "", ""}});
  EXPECT_EQ(found(234, '1'), "OLD/exchange");
  {
    sqlite::Connection connection = store_.connect();
    connection.execute("UPDATE blocks SET ocn='NEW'");
    connection.commit();
  }
  // Asks for a new thousand at each call: i = 0 gives 200-200-0, i = 801 gives 201-201-0. The x of
  // '0' keeps it clear of 404-234-1, and every miss adds an entry.
  auto look_up_another = [&, i = 0]() mutable {
    (void)store_.block_record(i % 800 + 200, i / 800 + 200, '0');
    ++i;
  };
  for (int i = 1; i < 200'001; ++i) look_up_another();
  EXPECT_EQ(found(234, '1'), "OLD/exchange");  // 200,001 entries now
  // Emptying happens when an entry is added to a cache that already holds more than 200,000.
  look_up_another();
  EXPECT_EQ(found(234, '1'), "NEW/exchange");
}

// Threads that all ask first at once, as the number-database keeper and a route can: switching a
// new file to WAL fails at once, without waiting, for all but one.
TEST(StoreStart, ConnectionsThatAllCreateTheDatabaseAtOnceEachOpenIt) {
  // The race depends on timing, and only a missing file has it, so each round starts in a new
  // folder.
  for (int round = 0; round < 50; ++round) {
    const files::TempDir temp;
    test::FakeClock clock;
    Store store{temp / "data", clock};
    std::atomic<int> failures{0};
    {
      // The threads are joined where this block ends, so the count is final when it is checked.
      std::vector<std::jthread> threads;
      for (int i = 0; i < 6; ++i) {
        threads.emplace_back([&] {
          // An exception that left the thread's function would end the whole test program, so it
          // is counted instead.
          try {
            (void)store.connect().scalar("SELECT COUNT(*) FROM npas");
          } catch (const std::exception&) {
            ++failures;
          }
        });
      }
    }
    ASSERT_EQ(failures.load(), 0) << "round " << round;
  }
}

}  // namespace
}  // namespace qm::phonetype
