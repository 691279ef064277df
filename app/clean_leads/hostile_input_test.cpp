// No cell text may break, stall or crash the cleaning: long cells of shapes that make
// backtracking patterns or recursive readers blow up, invalid bytes, and odd Unicode.
#include <gtest/gtest.h>

#include "app/clean_leads/pipeline.h"
#include "app/clean_leads/test_rows.h"
#include "app/clean_leads/website.h"

namespace qm::clean_leads {
namespace {

constexpr std::size_t MEGABYTE = std::size_t{1} << 20;

// Whole pieces only, so the result can run past `size` by less than one piece: "%20" gives 349,526
// pieces, or 1,048,578 bytes. An empty piece would never end the loop.
std::string repeated(std::string_view piece, std::size_t size = MEGABYTE) {
  std::string out;
  out.reserve(size + piece.size());
  while (out.size() < size) out += piece;
  return out;
}

// Besides long runs that fit the cleaning's patterns over and over, there are bytes that are never
// valid UTF-8, lone continuation bytes and sequences cut short. The last cell is given its length
// because a plain literal would end at the zero byte.
std::vector<std::string> hostile_cells() {
  return {
      repeated("a"),
      "a" + repeated(" ") + "b",
      "a" + repeated("\u3000") + "b",
      repeated("%20"),
      repeated("u003c"),
      repeated("1"),
      repeated("1 234 "),
      repeated("a."),
      repeated("a@b.c"),
      repeated("x, "),
      repeated(", NY 10001"),
      repeated("A1 1AA "),
      repeated(" NSW 2000"),
      repeated("ext 1"),
      repeated("["),
      repeated("{\"a\":"),
      repeated("\xFF"),
      repeated("\x80"),
      repeated("\xE2\x80"),
      repeated("\u202e\u0301"),
      std::string("a\0b", 3),
  };
}

TEST(HostileInput, NoLongCellInAnyColumnBreaksTheCleaning) {
  const std::vector<std::string> columns = {
      "title",    "category", "address", "website", "phone",    "review_count",    "review_rating",
      "place_id", "cid",      "status",  "emails",  "input_id", "complete_address"};
  const Options everything{.exclude = {"never"}, .require_phone = false};
  for (const std::string& cell : hostile_cells()) {
    test::Rows rows;
    // Each column gets the same cell, so every field's reader meets every shape.
    rows.add(columns, std::vector<std::string>(columns.size(), cell));
    const Cleaned cleaned = process_rows(rows.list(), everything);
    EXPECT_EQ(cleaned.stats.rows, 1u);
    // The result does not matter here; the call only has to return.
    real_website(cell);
  }
}

TEST(HostileInput, OddTextStaysText) {
  // Several of these look like numbers to a lenient reader, such as "1E+02", "0x1p3", "NaN" and
  // digits of other scripts.
  const std::vector<std::string> odd = {
      "",
      std::string(1, '\0'),
      "\ufeff",
      "\u200b\u200b",
      "👍🏽 Plumbing",
      "\u0645\u0631\u062d\u0628\u0627",
      "Z\u0351\u036b\u0343\u036a\u0302",
      "'; DROP TABLE leads; --",
      "<script>alert(1)</script>",
      "%s%n%x",
      "../../../etc/passwd",
      "1E+02",
      "0x1p3",
      "\uff11\uff12\uff13",
      "\u0661\u0662\u0663",
      "NaN",
      "-Infinity",
      "İstanbul, İL 34000",
  };
  test::Rows rows;
  for (const std::string& text : odd) {
    // The text enters the JSON unescaped. None of the texts holds a double quote or a backslash,
    // but the raw zero byte makes an object that strict JSON forbids.
    rows.add({{"title", text},
              {"category", text},
              {"address", text},
              {"website", text},
              {"phone", text},
              {"review_rating", text},
              {"emails", text},
              {"complete_address", "{\"city\": \"" + text + "\"}"}});
  }
  const Cleaned cleaned = process_rows(rows.list(), {.require_phone = false});
  EXPECT_EQ(cleaned.stats.rows, odd.size());
  // Every row must survive, so odd text may neither get a row dropped nor have two rows merged.
  EXPECT_EQ(cleaned.stats.kept, odd.size());
}

}  // namespace
}  // namespace qm::clean_leads
