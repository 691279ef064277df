#include "common/sqlite.h"

#include <gmock/gmock.h>

#include "common/files.h"

namespace qm::sqlite {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

class Sqlite : public ::testing::Test {
 protected:
  Sqlite() { db.execute_script("PRAGMA journal_mode=WAL; CREATE TABLE t(a UNIQUE, b)"); }

  Connection open() const { return {folder / "db", 0s}; }

  files::TempDir folder;
  Connection db = open();
};

TEST_F(Sqlite, ValuesKeepTheirTypes) {
  const Row row = *db.first("SELECT ? i, ? r, ? t, ? e, ? n, ? f", Values{7, 1.5},
                            std::string("a\0b", 3), std::string_view(), std::optional<int>(), true);
  EXPECT_EQ(json::write(row.to_json(), json::COMPACT),
            R"({"i":7,"r":1.5,"t":"a\u0000b","e":"","n":null,"f":1})");
  EXPECT_EQ(row["I"].text(), "7");
  EXPECT_EQ(row[0].integer(), 7);
  EXPECT_THROW(db.first("SELECT ?, ?", 1), std::logic_error);
}

TEST_F(Sqlite, ChangesCountOnlyWhenCommitted) {
  open().execute("INSERT INTO t VALUES(1, 'dropped')");
  EXPECT_EQ(db.execute("insert INTO t VALUES(2, 'kept')").rows, 1);
  EXPECT_EQ(open().scalar("SELECT COUNT(*) FROM t"), 0);
  EXPECT_THAT([&] { open().execute("DELETE FROM t"); },
              ThrowsMessage<OperationalError>(StrEq("database is locked")));
  db.commit();
  EXPECT_EQ(open().scalar("SELECT group_concat(b) FROM t"), "kept");
}

TEST_F(Sqlite, OneStatementCanRunInsideItself) {
  db.execute("INSERT INTO t(a) VALUES(1), (2), (3)");
  const char* sql = "SELECT a FROM t WHERE a > ? ORDER BY a";
  std::vector<std::size_t> larger;
  for (const Row& row : db.query(sql, 0)) larger.push_back(db.all(sql, row["a"]).size());
  EXPECT_THAT(larger, ::testing::ElementsAre(2, 1, 0));
}

TEST_F(Sqlite, ReplacesTheWholeDatabaseAtOnce) {
  db.execute("INSERT INTO t VALUES(1, 'old'), (2, 'older')");
  db.commit();
  {
    Connection source(folder / "source", 0s);
    source.execute_script("CREATE TABLE u(c); INSERT INTO u VALUES('new')");
  }
  Connection reader = open();
  Cursor reading = reader.query("SELECT b FROM t");
  ASSERT_NE(reading.next(), nullptr);

  db.replace_with(folder / "source");
  const Row* row = reading.next();  // still reading its snapshot
  ASSERT_NE(row, nullptr);
  EXPECT_EQ((*row)["b"].text(), "older");
  EXPECT_EQ(open().scalar("SELECT group_concat(name) FROM sqlite_master"), "u");
  EXPECT_EQ(open().scalar("PRAGMA journal_mode"), "wal");
  EXPECT_THROW(db.replace_with(folder / "missing"), OperationalError);
}

TEST_F(Sqlite, TellsFailuresApart) {
  EXPECT_THROW(db.execute("INSERT INTO t(a) VALUES(1), (1)"), IntegrityError);
  EXPECT_THROW(db.execute("SELECT * FROM missing"), OperationalError);
  files::replace(folder / "junk", std::string(4096, 'x'));
  EXPECT_THROW(Connection(folder / "junk", 0s).scalar("SELECT * FROM t"), CorruptionError);
}

TEST_F(Sqlite, CallsOurFunctionsAndCollations) {
  db.add_function("size", 1, [](std::span<const std::string_view> arguments) -> Value {
    if (arguments[0].empty()) throw std::runtime_error("nothing to measure");
    return arguments[0].size();
  });
  db.add_collation("BACKWARDS",
                   [](std::string_view a, std::string_view b) { return b.compare(a); });
  EXPECT_EQ(db.scalar("SELECT size('abc') + ('b' < 'a' COLLATE BACKWARDS)"), 4);
  EXPECT_THAT([&] { db.scalar("SELECT size(NULL)"); },
              ThrowsMessage<OperationalError>(StrEq("nothing to measure")));
}

}  // namespace
}  // namespace qm::sqlite
