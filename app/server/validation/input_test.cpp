/*
 * Checks the pasted-text reader, the digit-count test, the CSV reader and the phone-column guess
 * against tables of inputs and expected results. The pasted-text reader is also compared on random
 * texts with a slower reference that applies one pattern after another. Oversized inputs check
 * that a huge token and very wide rows are handled as promised. A change to the extraction rules
 * has to be made in the reference and the table alike.
 */
#include "app/server/validation/input.h"

#include <algorithm>
#include <random>

#include <gmock/gmock.h>

#include "common/regex.h"

namespace qm::validation {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Strings = std::vector<std::string>;

// The views point into `text`, so they are copied into strings while it is still alive.
Strings numbers_in(std::string_view text) {
  const std::vector<std::string_view> found = extract_numbers(text);
  return {found.begin(), found.end()};
}

TEST(ExtractNumbers, FindsEachNumberAsWritten) {
  // "5551234/5551235" has 14 digits and 7 in each part, so it splits; "0404/5551234" has only 11
  // and stays whole. A token needs seven characters from first to last digit, which "123456"
  // misses. A date is dropped only when it is the whole token, so one followed by a number stays
  // with it.
  const std::vector<std::pair<std::string, Strings>> cases = {
      {"4045551234,4045551235", {"4045551234", "4045551235"}},
      {"404 555 1234;404-555-1235\t(404) 555-1236|4045551237\r\n4045551238",
       {"404 555 1234", "404-555-1235", "(404) 555-1236", "4045551237", "4045551238"}},
      {"4045551234 4045551235", {"4045551234", "4045551235"}},
      {"404-555-1234 / 404-555-1235", {"404-555-1234", "404-555-1235"}},
      {"5551234/5551235", {"5551234", "5551235"}},
      {"0404/5551234", {"0404/5551234"}},
      {"+44 (20) 7946 0958 or 0049 30 1234567", {"+44 (20) 7946 0958", "0049 30 1234567"}},
      {"2024-01-31, 31.01.2024, 1/31/2024", {}},
      {"2024-01-31 4045551234", {"2024-01-31 4045551234"}},
      {"call 404.555.1234 ext. 12", {"404.555.1234"}},
      {"12345 and 123456", {}},
      {"no digits at all", {}},
      // Digits of other scripts count as digits; a broken byte ends a token.
      {"\u0664\u0660\u0664\u0665\u0665\u0665\u0661\u0662\u0663\u0664",
       {"\u0664\u0660\u0664\u0665\u0665\u0665\u0661\u0662\u0663\u0664"}},
      {"404555\xff"
       "1234",
       {}},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_THAT(numbers_in(text), ElementsAreArray(expected)) << text;
  }
}

TEST(ExtractNumbers, AHugeTokenIsReadInOnePass) {
  // One run of a million digit-dash pairs: one token, found without a second look at the run.
  std::string text;
  for (int pair = 0; pair < 1'000'000; ++pair) text += "1-";
  const Strings found = numbers_in(text);
  ASSERT_EQ(found.size(), 1u);
  // A token must end in a digit, so the last dash is left out: 1,999,999 of 2,000,000 characters.
  EXPECT_EQ(found[0].size(), text.size() - 1);
}

// The reading as the patterns that define it give it, through a backtracking matcher.
Strings numbers_by_patterns(std::string_view text) {
  static const Regex PIECES(R"([\r\n,;\t|]+)");
  // One digit, at least five characters and a final digit make the minimum of seven; the prefix
  // and the bracket do not count.
  static const Regex TOKEN(R"((?:\+|00)?\(?\d[\d\s().\-/]{5,}\d)");
  static const Regex RUNS(R"(\d{10,11}(?:\s+\d{10,11})+)");
  static const Regex DATE(R"(\d{4}-\d{2}-\d{2}|\d{1,2}[./]\d{1,2}[./]\d{4})");
  static const Regex DIGIT(R"(\d)");
  static const Regex SLASH("/");
  static const Regex SPACES(R"(\s+)");
  static const Regex TRIM(R"(^\s+|\s+$)");
  const auto digits = [](std::string_view part) { return DIGIT.find_all(part).size(); };
  Strings found;
  // Pieces are cut first because the blanks allowed inside a token would otherwise let it run
  // across a line end or tab.
  for (const std::string_view piece : PIECES.split(text)) {
    for (const std::string_view token : TOKEN.find_all(piece)) {
      // More than 13 digits is the least that two parts of 7 can have. If one part falls short,
      // the token goes on to the tests below as a whole.
      if (token.find('/') != std::string_view::npos && digits(token) > 13) {
        const std::vector<std::string_view> parts = SLASH.split(token);
        if (std::ranges::all_of(parts, [&](std::string_view p) { return digits(p) >= 7; })) {
          // Splitting "404-555-1234 / 404-555-1235" leaves a blank at the inner end of each part,
          // hence the trimming.
          for (const std::string_view part : parts) found.push_back(TRIM.replace_all(part, ""));
          continue;
        }
      }
      // The whole token must consist of runs: "4045551234 4045551235" gives two numbers, while
      // "2024-01-31 4045551234" fails here and as a date, and is kept whole.
      if (RUNS.full_match(token)) {
        for (const std::string_view run : SPACES.split(token)) found.emplace_back(run);
      } else if (!DATE.full_match(token)) {
        found.emplace_back(token);
      }
    }
  }
  return found;
}

// Random texts of the characters that matter: the one-pass reader finds what the patterns find.
TEST(ExtractNumbers, ReadsAsThePatternsThatDefineIt) {
  // The last two entries take several bytes each, a no-break space and an Arabic-Indic digit, so
  // both readers must also agree on blanks and digits outside ASCII.
  const std::vector<std::string> alphabet = {"0", "1", "4", "9", " ", "(",  ")",      ".",
                                             "-", "/", "+", "x", ",", "\n", "\u00A0", "\u0661"};
  // The fixed seed draws the same texts on every run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 20'000; ++round) {
    std::string text;
    const int length = static_cast<int>(random() % 48);
    for (int at = 0; at < length; ++at) text += alphabet[random() % alphabet.size()];
    ASSERT_EQ(numbers_in(text), numbers_by_patterns(text)) << text;
  }
}

// Tests both edges: 9 and 14 digits pass, 8 and 15 fail, whatever stands between the digits.
TEST(Phoneish, CountsDigitsAnywhere) {
  EXPECT_TRUE(phoneish("a1b2c3d4e5f6g7h8i9"));
  EXPECT_TRUE(phoneish("+1 (404) 555-1234 x"));
  EXPECT_TRUE(phoneish("12345678901234"));
  EXPECT_FALSE(phoneish("12345678"));
  EXPECT_FALSE(phoneish("123456789012345"));
  EXPECT_FALSE(phoneish(""));
}

TEST(ReadCsvText, GuessesTheDelimiterAndDropsBlankRows) {
  using Rows = std::vector<Strings>;
  const std::vector<std::pair<std::string, Rows>> cases = {
      {"name;phone\r\nAnn;404 555 1234\r\n;\r\n\r\nBob;\"40,45\"",
       {{"name", "phone"}, {"Ann", "404 555 1234"}, {"Bob", "40,45"}}},
      {"a\tb\rc\td\r", {{"a", "b"}, {"c", "d"}}},
      {"a|b\n1|2\n", {{"a", "b"}, {"1", "2"}}},
      {"4045551234\n4045551235\n", {{"4045551234"}, {"4045551235"}}},
      {"\"two\nlines\",x\n", {{"two\nlines", "x"}}},
      {"", {}},
      {" , ,\n\n", {}},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(read_csv_text(text), expected) << text;
  }
}

TEST(ReadCsvText, StopsAtTheFirstRowTooWide) {
  const auto rows_of = [](const std::string& text) {
    std::size_t rows = 0;
    // The count is above zero after the increment, so the visitor never stops the reading.
    read_csv_text(text, [&](CsvRow) { return ++rows > 0; });
    return rows;
  };
  // 499 commas make 500 cells, the widest row allowed; its only filled cell is the last, so it is
  // not blank.
  const std::string widest = std::string(MAX_COLUMNS - 1, ',') + "4045551234\n";
  EXPECT_EQ(rows_of(widest + widest), 2U);
  // Blank rows are no rows, however wide.
  EXPECT_EQ(rows_of(std::string(5'000'000, ',') + "\n4045551234\n"), 1U);
  // The wide rows have 501 and 3,000,001 cells, and each stands between two ordinary rows.
  for (const std::string& text :
       {"4045551234\n," + widest + "4045551235\n",
        "4045551234\n" + std::string(3'000'000, ',') + "\"4045551235\"\n4045551236\n"}) {
    std::size_t visited = 0;
    try {
      read_csv_text(text, [&](CsvRow) { return ++visited > 0; });
      // Reached only if the reading ends without the exception.
      ADD_FAILURE() << "read " << text.size() << " bytes";
    } catch (const TooManyColumns& row) {
      EXPECT_EQ(visited, 1U);
      // All commas of the text stand in the wide row, so their number plus one is its width.
      EXPECT_EQ(row.width, static_cast<std::size_t>(std::ranges::count(text, ',')) + 1);
    }
  }
}

TEST(FindPhoneColumn, PrefersExactNamesThenLooseWordsThenTheBestScore) {
  using Rows = std::vector<Strings>;
  const auto table = [](Strings header, std::size_t rows, const Strings& row) {
    Rows out{std::move(header)};
    for (std::size_t at = 0; at < rows; ++at) out.push_back(row);
    return out;
  };
  const Strings phones = {"Ann", "404 555 1234", "note"};
  EXPECT_EQ(find_phone_column(table({"name", "phone", "notes"}, 3, phones)).column, 1u);
  EXPECT_TRUE(find_phone_column(table({"name", "phone", "notes"}, 3, phones)).header);
  // Both columns hold numbers; the exact name "mobile" beats "work phone", which merely contains a
  // loose word, although it comes later.
  EXPECT_EQ(
      find_phone_column(table({"work phone", "mobile"}, 3, {"4045551234", "4045551235"})).column,
      1u);
  // No header: the first row is data.
  const PhoneColumn plain = find_phone_column(table({"x", "4045551234"}, 2, {"y", "4045551235"}));
  EXPECT_EQ(plain.column, 1u);
  EXPECT_FALSE(plain.header);

  // The name needs 30 % of the sample: 3 of 10, 4 of 11.
  Rows named = table({"phone", "other"}, 10, {"", "4045551234"});
  for (std::size_t at = 1; at <= 3; ++at) named[at][0] = "4045550000";
  EXPECT_EQ(find_phone_column(named).column, 0u);
  // An eleventh sample row lowers the named column to 3 of 11, about 27 %, so the column full of
  // numbers wins.
  named.push_back({"", "4045551234"});
  EXPECT_EQ(find_phone_column(named).column, 1u);

  // A single row of words counts as a header but leaves no sample to choose a column from.
  EXPECT_EQ(find_phone_column(Rows{{"only", "header"}}).column, std::nullopt);
  EXPECT_TRUE(find_phone_column(Rows{{"only", "header"}}).header);
  EXPECT_FALSE(find_phone_column(Rows{}).header);
}

}  // namespace
}  // namespace qm::validation
