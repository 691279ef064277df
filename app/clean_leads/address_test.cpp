/*
 * Checks the reading of address lines and the merging of a structured address with its line.
 * Tables of fixed cases pin down single results, each written as one joined text. A randomised
 * test then compares the hand-written line reader with by_patterns, a second reading of the same
 * grammar by regular expressions, so a change to the grammar has to be made in both. The last test
 * goes through whole rows, with both cells set.
 */
#include "app/clean_leads/address.h"

#include <random>

#include <gtest/gtest.h>

#include "app/clean_leads/test_rows.h"
#include "common/regex.h"

namespace qm::clean_leads {
namespace {

// Empty parts still leave their bars, so "|Springfield|IL|" shows at once that the street and the
// postal code are missing.
std::string shown(const Address& a) {
  return a.street + "|" + a.city + "|" + a.state + "|" + a.postal_code;
}

TEST(ReadAddressLine, ReadsTheFourCountries) {
  // Some cases mark the edges of the grammar. "ZZ 12345" keeps its unknown region because it has
  // two characters, while "Zzz" is dropped and only the postal code remains. Country names match
  // by exact case, so "usa" stays, nothing after it fits, and the whole line becomes the street.
  const std::pair<const char*, const char*> cases[] = {
      {"123 Main St, New York, NY 10001, USA", "123 Main St|New York|NY|10001"},
      {"123 Main St, New York, NY 10001-1234", "123 Main St|New York|NY|10001"},
      {"Springfield, IL", "|Springfield|IL|"},
      {"Unit 5, 10 Main St, Toronto, ON", "Unit 5, 10 Main St|Toronto|ON|"},
      {"123 Main St, Toronto, ON M5V 2T6, Canada", "123 Main St|Toronto|ON|M5V 2T6"},
      {"1 Martin Pl, Sydney NSW 2000, Australia", "1 Martin Pl|Sydney|NSW|2000"},
      {"10 Smith St, Perth WA 6000", "10 Smith St|Perth|WA|6000"},
      {"12 High Street, London NW1 6XE, UK", "12 High Street|London||NW1 6XE"},
      {"London EC1A 1BB", "|London||EC1A 1BB"},
      {"1 Long Rd, Leeds LS11AA", "1 Long Rd|Leeds||LS11AA"},
      {"California 90210", "||CA|90210"},
      {"New York 10001-1234", "||NY|10001"},
      {"Victoria 12345", "||VIC|12345"},
      {"ZZ 12345", "||ZZ|12345"},
      {"Zzz 12345", "|||12345"},
      {"Main Street", "Main Street|||"},
      {"", "|||"},
      {"9 Elm St, San Francisco, CA 94105, usa", "9 Elm St, San Francisco, CA 94105, usa|||"},
      {"9 Elm St,, Boston,  MA 02108 ,USA ", "9 Elm St|Boston|MA|02108"},
  };
  for (const auto& [line, parts] : cases) EXPECT_EQ(shown(read_address_line(line)), parts) << line;
}

// The bare town names end up as all street because two capitals followed by more letters are no
// state. With "OH 43215" behind it, "COLUMBUS" is read as the city, and a separate "US" after the
// postal code is still dropped.
TEST(ReadAddressLine, DropsACountryOnlyAsAWholeWord) {
  // "COLUMBUS" and "BUS" once lost their last letters as if they ended in "US".
  const std::pair<const char*, const char*> cases[] = {
      {"12 MAIN ST, COLUMBUS", "12 MAIN ST, COLUMBUS|||"},
      {"12 MAIN ST, BUS", "12 MAIN ST, BUS|||"},
      {"12 MAIN ST, COLUMBUS, OH 43215", "12 MAIN ST|COLUMBUS|OH|43215"},
      {"5 Kings Rd, DUK", "5 Kings Rd, DUK|||"},
      {"12 MAIN ST, COLUMBUS, OH 43215 US", "12 MAIN ST|COLUMBUS|OH|43215"},
      {"12 MAIN ST, COLUMBUS, OH 43215,United States", "12 MAIN ST|COLUMBUS|OH|43215"},
  };
  for (const auto& [line, parts] : cases) EXPECT_EQ(shown(read_address_line(line)), parts) << line;
}

// The reading as the patterns themselves give it, searched with backtracking.
Address by_patterns(std::string_view cell) {
  static const Regex COUNTRY(
      R"(,?\s*\b(United States|USA|US|Canada|Australia|United Kingdom|UK)\s*$)");
  static const Regex US(
      R"((?P<city>[^,]+),\s*(?P<state>[A-Z]{2})\s*(?P<zip>\d{5})?(?:-\d{4})?(?:,\s*USA?)?\s*$)");
  // This pattern has no anchors of its own and relies on full_match below; the others end in "$"
  // and are searched for.
  static const Regex BARE(R"((?P<state>[A-Za-z][A-Za-z .]+?)\s+(?P<zip>\d{5})(?:-\d{4})?)");
  static const Regex CA(
      R"((?P<city>[^,]+),\s*(?P<state>[A-Z]{2})\s+(?P<zip>[A-Z]\d[A-Z]\s?\d[A-Z]\d)\s*$)");
  static const Regex AU(
      R"((?P<city>[^,]+?)\s+(?P<state>NSW|VIC|QLD|WA|SA|TAS|ACT|NT)\s+(?P<zip>\d{4})\s*$)");
  static const Regex GB(R"((?P<city>[^,]+?)\s+(?P<zip>[A-Z]{1,2}\d[A-Z\d]?\s*\d[A-Z]{2})\s*$)");
  // The pattern is tied to the end of the line, so replace_all removes one country name at most.
  // The second trim clears what may be left before it.
  const std::string line(text::trim(COUNTRY.replace_all(text::trim(cell), "")));
  const auto street = [&](const Match& m) {
    const std::string_view before = std::string_view(line).substr(0, m.start());
    const std::size_t end = before.find_last_not_of(", ");
    return std::string(end == std::string_view::npos ? "" : before.substr(0, end + 1));
  };
  // The British pattern has no group named "state", so has_state keeps the lookup from being made
  // for it.
  const auto found = [&](const Regex& pattern, const Match& m, bool has_state) {
    return Address{street(m), std::string(text::trim(m[pattern.group("city")])),
                   has_state ? std::string(m[pattern.group("state")]) : "",
                   std::string(m[pattern.group("zip")])};
  };
  // The patterns are tried in the same order as in read_address_line, and the first that fits
  // decides.
  if (const auto m = US.search(line)) return found(US, *m, true);
  if (const auto m = BARE.full_match(line)) {
    // The lazy group needs two characters and may take a blank as the second: "A  12345" captures
    // "A ", which trims to "A", is too short for a code and leaves the state empty.
    const std::string region(text::trim(m->operator[](BARE.group("state"))));
    std::string state;
    if (const auto code = region_code(region)) {
      // Counting bytes is enough here, since the group admits only ASCII letters, blanks and
      // points.
      state = *code;
    } else if (region.size() == 2) {
      state = region;
    }
    return {"", "", state, std::string(m->operator[](BARE.group("zip")))};
  }
  if (const auto m = CA.search(line)) return found(CA, *m, true);
  if (const auto m = AU.search(line)) return found(AU, *m, true);
  if (const auto m = GB.search(line)) return found(GB, *m, false);
  return {line, "", "", ""};
}

TEST(ReadAddressLine, ReadsAsTheBacktrackingPatternsWould) {
  // Whole parts are mixed with near misses: postal codes with and without their blank, "BUS"
  // ending like a country, and single characters that test the minimum lengths.
  const std::vector<std::string> pieces = {
      "12 Main St", "Springfield", "IL",   "62701",   "62701-1234", "ON",      "M5V 2T6", "M5V2T6",
      "NSW",        "WA",          "2000", "London",  "NW1 6XE",    "W1A 1AA", "EC1A1BB", "A12 3BC",
      "USA",        "US",          "UK",   "Canada",  "New York",   "Perth",   "1",       "12345",
      "SA",         "x",           "BUS",  "Ontario", "-",          ".",       "A"};
  // The empty gap fuses neighbours into one word, and ",," leaves a stretch with no city in it.
  const std::vector<std::string> gaps = {", ", " ", ",", "", "  ", " , ", ",,"};
  // The fixed seed, used with % rather than a library distribution, gives the same 20000 lines on
  // each run, so a failure can be repeated.
  std::mt19937 random(20261229);
  for (int i = 0; i < 20000; ++i) {
    std::string line;
    const int count = 1 + static_cast<int>(random() % 6);
    for (int j = 0; j < count; ++j) {
      if (j > 0) line += gaps[random() % gaps.size()];
      line += pieces[random() % pieces.size()];
    }
    // ASSERT stops at the first mismatch instead of reporting thousands that share one cause.
    ASSERT_EQ(shown(read_address_line(line)), shown(by_patterns(line))) << "[" << line << "]";
  }
}

TEST(SplitAddress, TrustsTheStructuredAddressFirst) {
  struct Case {
    const char* object;
    const char* line;
    const char* parts;
  };
  // The Toronto codes differ only by a blank, so the street is borrowed; 10002 against 10001, or a
  // line without a code, leaves it empty. An object without a postal code takes whatever it lacks
  // from the line, as "5 Oak Ave" does with San Francisco and 94105. "QUÉBEC" needs lowering
  // beyond ASCII to be found.
  const Case cases[] = {
      {R"({"street":"1 A St","city":"New York","postal_code":"10001","state":"New York",
          "country":"US"})",
       "9 Elm St, Boston, MA 02108", "1 A St|New York|NY|10001"},
      {R"({"country":"US","street":""})", "9 Elm St, Boston, MA 02108", "9 Elm St|Boston|MA|02108"},
      {R"({"borough":"Queens"})", "9 Elm St, Boston, MA 02108", "9 Elm St|Boston|MA|02108"},
      {R"({"city":"Toronto","postal_code":"M5V 2T6","state":"Ontario"})",
       "123 Main St, Toronto, ON M5V2T6", "123 Main St|Toronto|ON|M5V 2T6"},
      {R"({"city":"New York","postal_code":"10001","state":"NY"})", "9 Elm St, New York, NY 10002",
       "|New York|NY|10001"},
      {R"({"city":"New York","postal_code":"10001","state":"NY"})", "9 Elm St",
       "|New York|NY|10001"},
      {R"({"street":"5 Oak Ave","state":"California"})", "9 Elm St, San Francisco, CA 94105",
       "5 Oak Ave|San Francisco|CA|94105"},
      {"not json", "9 Elm St, Boston, MA 02108", "9 Elm St|Boston|MA|02108"},
      {R"(["1 A St"])", "9 Elm St, Boston, MA 02108", "9 Elm St|Boston|MA|02108"},
      {R"({"street":["1 A St"],"city":{"a":1},"state":"QUÉBEC","postal_code":0})", "", "||QC|"},
      {R"({"street":"1 A St","city":"Austin","state":"tx","postal_code":78701})", "",
       "1 A St|Austin|tx|78701"},
      {R"({"street":"1 A St","city":"Austin","state":"tx","postal_code":false})", "",
       "1 A St|Austin|tx|"},
  };
  for (const Case& c : cases) {
    test::Rows rows;
    const RawRow& row = rows.add({{"address", c.line}, {"complete_address", c.object}});
    EXPECT_EQ(shown(split_address(row)), c.parts) << c.object;
  }
}

}  // namespace
}  // namespace qm::clean_leads
