/*
 * Checks the reading of written numbers by a table of text, hint, country and digits, and the
 * conversion of foreign digits on its own. The rows compare complete results, so the digits kept
 * for a number without a country are tested too.
 */
#include "app/phonetype/normalize.h"

#include <gtest/gtest.h>

namespace qm::phonetype {

// GoogleTest finds this by the argument's namespace, so it must stay outside the unnamed namespace
// below. Failures then show the country and digits instead of raw bytes.
void PrintTo(const Normalized& normalized, std::ostream* out) {
  *out << "(" << code_of(normalized.country) << ", " << normalized.digits << ")";
}

namespace {

// With `Country::none`, `digits` is what remains of the text, not a national number.
struct Case {
  const char* raw;
  const char* hint;
  Country country;
  const char* digits;
};

TEST(Normalize, ReadsNumbersAsPeopleAndSpreadsheetsWriteThem) {
  // The hint rows show both of its effects. 2079460018 is British with GB but North American with
  // AU, as it has ten digits and not nine. The hint " GB" with its blank matches no country, yet
  // it is not empty, so it also turns off the guess that reads 020 7946 0018 as British. +1 404
  // 234 156 is one digit short: its ten digits include the 1, which is stripped only from eleven.
  const Case cases[] = {
      // North American plan
      {"(404) 234-1567 ext. 45", "", Country::us, "4042341567"},
      {"+1-404-234-1567", "", Country::us, "4042341567"},
      {"1 404 234 1567", "", Country::us, "4042341567"},
      {"001 404 234 1567", "", Country::us, "4042341567"},
      {"14042341567.0", "", Country::us, "4042341567"},
      {"404.234.1567", "ca", Country::us, "4042341567"},
      {"+1 404 234 156", "", Country::us, "1404234156"},
      {"\xEF\xBC\x94\xEF\xBC\x90\xEF\xBC\x94\xEF\xBC\x92\xEF\xBC\x93\xEF\xBC\x94\xEF\xBC\x91\xEF"
       "\xBC\x95\xEF\xBC\x96\xEF\xBC\x97",
       "", Country::us, "4042341567"},
      // United Kingdom
      {"+44 (0)20 7946 0018", "", Country::gb, "2079460018"},
      {"0044 20 7946 0018", "", Country::gb, "2079460018"},
      {"011 44 20 7946 0018", "", Country::gb, "2079460018"},
      {"44 20 7946 0018", "", Country::gb, "2079460018"},
      {"020 7946 0018", "", Country::gb, "2079460018"},
      {"+44 123", "", Country::none, "44123"},
      {"2079460018", "GB", Country::gb, "2079460018"},
      {"2079460018", "AU", Country::us, "2079460018"},
      {"020 7946 0018", "gb", Country::gb, "2079460018"},
      {"020 7946 0018", " GB", Country::none, "02079460018"},
      {"020 7946 0018", "DE", Country::none, "02079460018"},
      {"44 20 7946 0018", "US", Country::none, "442079460018"},
      {"+44 12 3456 7890 x12", "", Country::gb, "1234567890"},
      // Australia
      {"0412 345 678", "", Country::au, "412345678"},
      {"(02) 9876 5432", "", Country::au, "298765432"},
      {"+61 1300 123 456", "", Country::au, "1300123456"},
      {"131234", "au", Country::au, "131234"},
      {"131234", "", Country::none, "131234"},
      {"6102 9876 543", "", Country::au, "29876543"},
      // Czech Republic
      {"+420 601 123 456", "", Country::cz, "601123456"},
      {"00420 601 123 456", "", Country::cz, "601123456"},
      {"601123456", "CZ", Country::cz, "601123456"},
      {"601123456", "", Country::none, "601123456"},
      // Elsewhere, and nothing
      {"+33 1 23 45 67 89", "", Country::none, "33123456789"},
      {"0033 1 23 45 67 89", "", Country::none, "0033123456789"},
      {"", "", Country::none, ""},
      {"call us", "", Country::none, ""},
  };
  for (const Case& c : cases) {
    // The parentheses around the expected value keep the macro from splitting it at the comma.
    EXPECT_EQ(normalize(c.raw, c.hint), (Normalized{c.country, c.digits}))
        << c.raw << " with hint '" << c.hint << "'";
  }
}

TEST(Normalize, MakesDigitsOfEveryScriptAscii) {
  EXPECT_EQ(ascii_digits("\xD9\xA4\xD9\xA0 \xC2\xB2\xE2\x91\xA0-x"),
            "40 21-x");  // Arabic-Indic, ², ①
  // Pure ASCII text takes the early return and must come back unchanged.
  EXPECT_EQ(ascii_digits("plain 123"), "plain 123");
}

}  // namespace
}  // namespace qm::phonetype
