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
  EXPECT_EQ(read_all("a;  'b;c'", {.delimiter = ';', .quote = '\'', .skip_initial_blanks = true}),
            (Table{{"a", "b;c"}}));
}

TEST(Csv, AMalformedRecordCostsOnlyItself) {
  Reader reader("a\rb,\"c\nd\"\ne\r\n", {.lone_cr_ends_record = false});
  Record record;
  EXPECT_THROW(reader.next(record), MalformedRecord);
  ASSERT_TRUE(reader.next(record));
  EXPECT_EQ(record, Record{"e"});
}

TEST(Csv, WritesWhatReadsBack) {
  const Table table = {{"plain", "a,b", "say \"hi\"", "x\ry", ""}, {""}, {}};
  std::string text;
  Writer writer(text);
  for (const auto& record : table) writer.write(record);
  EXPECT_EQ(text, "plain,\"a,b\",\"say \"\"hi\"\"\",\"x\ry\",\r\n\"\"\r\n\r\n");
  EXPECT_EQ(read_all(text), table);
}

}  // namespace
}  // namespace qm::csv
