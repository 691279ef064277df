/*
 * Checks CSV reading and writing against tables written out by hand, or against a second way of
 * reading the same text. read_all and read_each copy a reader's short-lived views into owned
 * strings, so that tables can be compared after the reader has moved on. The test in pieces takes
 * the whole-text reader as its reference, and the writing test reads its own output back.
 */
#include "common/csv.h"

#include <gtest/gtest.h>

namespace qm::csv {
namespace {

using Table = std::vector<std::vector<std::string>>;

Table read_all(std::string_view text, Dialect dialect = {}) {
  Table table;
  Reader reader(text, dialect);
  for (Record record; reader.next(record);) table.emplace_back(record.begin(), record.end());
  return table;
}

TEST(Csv, ReadsLeniently) {
  const std::pair<std::string_view, Table> cases[] = {
      {"", {}},
      {"a,b\r\n\nc,\rd", {{"a", "b"}, {}, {"c", ""}, {"d"}}},
      {"\"a,\n\"\"b\"\"\",\"\"\n", {{"a,\n\"b\"", ""}}},
      {"5\" pipe,\"a\"b\"c", {{"5\" pipe", "ab\"c"}}},
      {"a,\"never closed\nb", {{"a", "never closed\nb"}}},
  };
  for (const auto& [text, table] : cases) EXPECT_EQ(read_all(text), table) << text;
  // The two blanks are skipped before the field starts, so the quote still counts as an opening
  // one and the delimiter inside it is text.
  EXPECT_EQ(read_all("a;  'b;c'", {.delimiter = ';', .quote = '\'', .skip_initial_blanks = true}),
            (Table{{"a", "b;c"}}));
}

TEST(Csv, AMalformedRecordCostsOnlyItself) {
  // The lone carriage return spoils the first record, but its quoted field is still read across
  // the line feed inside it. The next record is therefore e, not the rest of the quoted field.
  Reader reader("a\rb,\"c\nd\"\ne\r\n", {.lone_cr_ends_record = false});
  Record record;
  EXPECT_THROW(reader.next(record), MalformedRecord);
  ASSERT_TRUE(reader.next(record));
  EXPECT_EQ(record, Record{"e"});
}

// What a reader gives record by record, a malformed record as the one field "!".
template <class Read>
Table read_each(Read&& read) {
  Table table;
  Record record;
  while (true) {
    try {
      // Only a false result ends the loop, so this relies on a throwing read having moved past the
      // bad record.
      if (!read(record)) return table;
      table.emplace_back(record.begin(), record.end());
    } catch (const MalformedRecord&) {
      table.push_back({"!"});
    }
  }
}

TEST(Csv, ReadsATextInPiecesAsAWhole) {
  // Megabytes of every kind of record, so that records fall across the pieces everywhere; then
  // one record longer than any piece, whose quote is never closed.
  std::string text;
  for (int n = 0; text.size() < 3'000'000; ++n) {
    // The second line feed makes a blank line, a record without fields, after each three-field
    // one.
    text += std::to_string(n) + ",\"a \"\"quoted\"\"\r\nfield\",bare\r\n\n";
    text += n % 7 == 0 ? "lone\rcr,x\n" : "\"\",\"after\"quote\r\n";
  }
  text += "last,\"" + std::string(2'500'000, 'y');
  const Dialect dialect{.lone_cr_ends_record = false};
  Reader whole(text, dialect);
  const Table expected = read_each([&](Record& record) { return whole.next(record); });
  for (const std::size_t piece : {1, 999, 65'536}) {
    std::size_t given = 0;
    StreamReader pieces(
        [&](std::string& out) {
          out.append(std::string_view(text).substr(given, piece));
          // The last piece and the false come from the same call: once given reaches the size,
          // nothing is left for another. The minimum also keeps substr from starting beyond the
          // end, which would throw.
          given = std::min(given + piece, text.size());
          return given < text.size();
        },
        dialect);
    EXPECT_EQ(read_each([&](Record& record) { return pieces.next(record); }), expected) << piece;
  }
}

TEST(Csv, KeepsOnlyTheFieldsAskedFor) {
  // Each field holds a doubled quote, so none is a plain piece of the text and each needs a string
  // of the reader's own.
  Reader reader("\"a\"\"\",\"b\"\"\",\"c\"\"\"\n\"d\"\"\"\n");
  std::vector<std::string> kept;
  std::size_t fields = 0;
  std::vector<std::string_view> views;
  ASSERT_TRUE(reader.next_fields([&](std::string_view field) {
    ++fields;
    if (field == "b\"") return false;
    views.push_back(field);
    return true;
  }));
  EXPECT_EQ(fields, 3U);
  // The field let go gives its room to the next, which must not overwrite the first.
  EXPECT_EQ(views, (std::vector<std::string_view>{"a\"", "c\""}));
  Record record;
  ASSERT_TRUE(reader.next(record));
  EXPECT_EQ(record, Record{"d\""});
  EXPECT_FALSE(reader.next(record));
}

TEST(Csv, AWholeRecordEndsWhereTheQuotesBalance) {
  EXPECT_EQ(complete_end(""), 0);
  EXPECT_EQ(complete_end("a,b\nc"), 4);
  EXPECT_EQ(complete_end("a,b\nc,\"x\ny\n"), 4);
  // The quote closes before z, so the line feed at offset 13 ends a record, unlike the one at
  // offset 8 inside the quotes.
  EXPECT_EQ(complete_end("a,b\nc,\"x\ny\",z\n"), 14);
  EXPECT_EQ(complete_end("\"open\n\n\n"), 0);
}

TEST(Csv, WritesWhatReadsBack) {
  // A record of one empty field is written as two quotes, since a bare line end already stands for
  // a record without fields. The empty last field above needs none: the comma before it shows it.
  const Table table = {{"plain", "a,b", "say \"hi\"", "x\ry", ""}, {""}, {}};
  std::string text;
  Writer writer(text);
  for (const auto& record : table) writer.write(record);
  EXPECT_EQ(text, "plain,\"a,b\",\"say \"\"hi\"\"\",\"x\ry\",\r\n\"\"\r\n\r\n");
  EXPECT_EQ(read_all(text), table);
}

}  // namespace
}  // namespace qm::csv
