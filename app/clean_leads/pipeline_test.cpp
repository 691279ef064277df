/*
 * Feeds small tables built with test::Rows through process_rows and compares the kept rows and the
 * whole Stats, so that a counter raised by mistake fails a test as well as a missing one. Many
 * rows start from business(), which passes the default filters, and change just the cells that
 * matter. Further tests cover the shared seen collection, rows with differing headers, keywords
 * and pick.
 */
#include "app/clean_leads/pipeline.h"

#include <gtest/gtest.h>

#include "app/clean_leads/test_rows.h"

namespace qm::clean_leads {
namespace {

using Cells = test::Rows::Cells;

// A business of the engine's layout, with some cells changed.
Cells business(const Cells& changes = {}) {
  Cells cells = {{"input_id", " 7 "},
                 {"title", "Joe's  Plumbing"},
                 {"category", "Plumber"},
                 {"address", "12 Main St, Springfield, IL 62701"},
                 {"website", "https://joes.com/?utm_source=maps&page=1"},
                 {"phone", "(217) 555-0100"},
                 {"review_count", "1,234"},
                 {"review_rating", "4.0"},
                 {"place_id", "ChIJ1"},
                 {"cid", "111"},
                 {"status", ""},
                 {"emails", "joe@gmail.com; office@joes.com"},
                 {"complete_address", ""}};
  // A change replaces the value of a cell that the layout has; a name it lacks is ignored. The
  // order of the cells stays, which a failure message below relies on for title and category.
  for (const auto& [name, value] : changes) {
    for (auto& cell : cells) {
      if (cell.first == name) cell.second = value;
    }
  }
  return cells;
}

TEST(ProcessRows, CleansEveryFieldOfAKeptRow) {
  test::Rows rows;
  rows.add(business());
  const Cleaned cleaned = process_rows(rows.list(), {});
  ASSERT_EQ(cleaned.rows.size(), 1u);
  // The double space in the title collapses, the tracking parameter goes while page=1 stays, "4.0"
  // becomes "4" and "1,234" becomes "1234". The e-mail address at the website's own domain is
  // preferred to the gmail.com one listed first.
  EXPECT_EQ(cleaned.rows[0],
            (CleanRow{"Joe's Plumbing", "+12175550100", "office@joes.com",
                      "https://joes.com/?page=1", "12 Main St", "Springfield", "IL", "62701",
                      "Plumber", "4", "1234", "ChIJ1", false, "7"}));
  EXPECT_EQ(cleaned.stats, (Stats{.rows = 1, .kept = 1}));
}

TEST(ProcessRows, CountsEachDroppedRowUnderItsFirstReason) {
  struct Case {
    Cells cells;
    Options options;
    std::size_t Stats::*reason;
  };
  const Options plumbers{.include = {"plumb"}, .exclude = {"supply"}};
  // Several rows would fail more than one filter and so fix the order: the closed town without a
  // phone counts as not_business, and the closed plumber without a phone as closed. "City Hall"
  // shows that a category must equal a listed word, not merely contain it.
  const Case cases[] = {
      {business({{"category", "CITY"}, {"phone", ""}}), {}, &Stats::not_business},
      {business({{"category", "Town"}, {"phone", ""}, {"status", "Closed"}}),
       {},
       &Stats::not_business},
      {business({{"category", "City Hall"}, {"phone", ""}}), {}, &Stats::no_phone},
      {business({{"category", "City"}, {"phone", "n/a"}}), {}, &Stats::no_phone},
      {business({{"status", "Permanently closed"}}), {}, &Stats::closed},
      {business({{"status", "CLOSED"}, {"phone", ""}}), {}, &Stats::closed},
      {business({{"status", "Temporarily closed"}}), {}, &Stats::kept},
      {business({{"status", "Closed temporarily"}}), {}, &Stats::kept},
      {business({{"status", "Enclosed patio"}}), {}, &Stats::kept},
      {business({{"status", "Permanently closed"}}), {.keep_closed = true}, &Stats::kept},
      {business({{"title", "Joe's Heating"}, {"category", "HVAC contractor"}}), plumbers,
       &Stats::no_match},
      {business({{"title", "Plumbing Supply Co"}}), plumbers, &Stats::excluded},
      {business(), plumbers, &Stats::kept},
      {business({{"category", "Water Heater repair"}}),
       {.include = {"plumbing water"}},
       &Stats::kept},
      {business(), {.no_website = true}, &Stats::has_website},
      {business({{"website", "facebook.com/joes"}}), {.no_website = true}, &Stats::kept},
      {business({{"website", "facebook.com/joes"}}), {.require_website = true}, &Stats::no_website},
      {business({{"emails", "noreply@joes.com"}}), {.require_email = true}, &Stats::no_email},
      {business({{"phone", "555-0100"}}), {}, &Stats::no_phone},
  };
  for (const Case& c : cases) {
    test::Rows rows;
    rows.add(c.cells);
    const Cleaned cleaned = process_rows(rows.list(), c.options);
    // One row raises `rows` and the counter named by the case; the rest must stay zero. A kept
    // case names `kept` the same way.
    Stats expected{.rows = 1};
    ++(expected.*c.reason);
    EXPECT_EQ(cleaned.stats, expected) << c.cells[1].second << " " << c.cells[2].second;
  }
}

TEST(ProcessRows, CountsRaggedRowsAsIncompleteOnly) {
  test::Rows rows;
  rows.add({"title", "phone"}, {"Joe", "(217) 555-0100", "surplus"});
  rows.add({"title", "phone", "status"}, {"Joe", "(217) 555-0100"});
  const Cleaned cleaned = process_rows(rows.list(), {});
  EXPECT_TRUE(cleaned.rows.empty());
  EXPECT_EQ(cleaned.stats, (Stats{.rows = 2, .incomplete = 2}));
  EXPECT_EQ(process_rows({}, {}).stats, Stats{});
}

TEST(ProcessRows, DropsRepeatsByPlaceIdCidOrPhone) {
  test::Rows rows;
  // The second row repeats the first by phone, though written differently; the fourth repeats the
  // third by cid, despite its new place id and phone. The fifth keeps the default cid "111", which
  // no earlier row used. Rows one, three and five remain.
  rows.add(business({{"phone", "(555) 201-3344"}, {"place_id", "A"}, {"cid", ""}}));
  rows.add(business({{"phone", "+1 555 201 3344"}, {"place_id", "B"}, {"cid", ""}}));
  rows.add(business({{"phone", "(217) 555-0177"}, {"place_id", ""}, {"cid", "12345"}}));
  rows.add(business({{"phone", "(217) 555-0188"}, {"place_id", "C"}, {"cid", "12345"}}));
  rows.add(business({{"phone", "(800) 555-0199"}, {"place_id", "D"}}));
  const Cleaned cleaned = process_rows(rows.list(), {});
  ASSERT_EQ(cleaned.rows.size(), 3u);
  EXPECT_EQ(cleaned.rows[1].place_id, "12345");
  EXPECT_TRUE(cleaned.rows[2].toll_free);
  EXPECT_EQ(cleaned.stats, (Stats{.rows = 5, .dup = 2, .toll_free = 1, .kept = 3}));
}

TEST(ProcessRows, SeesOnlyWhatItKeeps) {
  SeenSet seen;
  test::Rows dropped;
  // Has the same place id, cid and phone as the first row below, so that row would be a repeat if
  // dropped rows stored their keys.
  dropped.add(business({{"emails", ""}}));
  EXPECT_EQ(process_rows(dropped.list(), {.require_email = true}, &seen).stats.no_email, 1u);

  // A dropped row left its keys unseen; rows without any key are never repeats.
  test::Rows rows;
  rows.add(business());
  rows.add(business({{"place_id", ""}, {"cid", ""}, {"phone", "none"}}));
  rows.add(business({{"place_id", ""}, {"cid", ""}, {"phone", "none"}}));
  const Cleaned cleaned = process_rows(rows.list(), {.require_phone = false}, &seen);
  EXPECT_EQ(cleaned.stats.kept, 3u);
  EXPECT_EQ(cleaned.rows[1].phone, "");
  EXPECT_TRUE(seen.contains("ChIJ1") && seen.contains("111") && seen.contains("+12175550100"));

  // On the second pass the first row is a repeat, while the two without keys are kept again.
  // Without `seen` each call starts with an empty collection and finds none.
  EXPECT_EQ(process_rows(rows.list(), {.require_phone = false}, &seen).stats.dup, 1u);
  EXPECT_EQ(process_rows(rows.list(), {.require_phone = false}).stats.dup, 0u);
}

TEST(ProcessRows, ReadsEachRowByItsOwnHeader) {
  test::Rows rows;
  rows.add({{"input_id", "1"}, {"title", "A"}, {"phone", "(217) 555-0100"}});
  // Title and phone come from their alternative column names and in another order, which would
  // fail if the first row's header were reused.
  rows.add({{"phone_number", "(217) 555-0101"}, {"name", "B"}, {"input_id", " 2"}});
  rows.add({{"title", "C"}, {"phone", "(217) 555-0102"}});
  const Cleaned cleaned = process_rows(rows.list(), {});
  ASSERT_EQ(cleaned.rows.size(), 3u);
  EXPECT_EQ(cleaned.rows[1].company_name + cleaned.rows[1].phone + cleaned.rows[1].input_id,
            "B+12175550101"
            "2");
  EXPECT_EQ(cleaned.rows[0].input_id + "|" + cleaned.rows[2].input_id, "1|");
}

TEST(Keywords, SplitsAtCommas) {
  EXPECT_EQ(keywords(""), std::vector<std::string>{});
  EXPECT_EQ(keywords(" Plumber , ,HVAC "), (std::vector<std::string>{"plumber", "hvac"}));
  EXPECT_EQ(keywords("Water Heater"), std::vector<std::string>{"water heater"});
  EXPECT_EQ(keywords("a,A"), (std::vector<std::string>{"a", "a"}));
}

TEST(Pick, ReadsTheFirstColumnPresent) {
  test::Rows rows;
  // An empty column that is present wins over a filled alternative.
  EXPECT_EQ(pick(rows.add({{"title", ""}, {"name", "Acme"}}), Field::title), "");
  EXPECT_EQ(pick(rows.add({{"name", " Acme "}}), Field::title), "Acme");
  EXPECT_EQ(pick(rows.add({{"other", "Acme"}}), Field::title), "");
  // The order of the aliases counts, not that of the file: cid beats data_id although it comes
  // later.
  EXPECT_EQ(pick(rows.add({{"data_id", "2"}, {"cid", " 1 "}}), Field::cid), "1");
  EXPECT_EQ(pick(rows.add({{"phone", "  "}, {"phone_number", "1"}}), Field::phone), "");
  EXPECT_EQ(pick(rows.add({"phone", "phone_number"}, {}), Field::phone), "");
  for (std::size_t i = 0; i < ALIASES.size(); ++i) {
    EXPECT_EQ(static_cast<std::size_t>(ALIASES[i].field), i);
  }
}

}  // namespace
}  // namespace qm::clean_leads
