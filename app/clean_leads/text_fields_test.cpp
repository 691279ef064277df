/*
 * Table-driven checks of the two text cleaners, each pair holding the input and the exact text
 * expected back.
 */
#include <gtest/gtest.h>

#include "app/clean_leads/clean_number.h"
#include "app/clean_leads/tidy.h"

namespace qm::clean_leads {
namespace {

using Pair = std::pair<const char*, const char*>;

TEST(Tidy, DropsInvisibleCharactersAndCollapsesWhiteSpace) {
  // A carriage return vanishes while tab and line feed separate words. The "\x01" literal stands
  // alone because the hex escape would otherwise take in the "Ac" of "Acme".
  const Pair cases[] = {
      {"", ""},
      {" \t\n ", ""},
      {"Joe\u200bs", "Joes"},
      {"Joe\u00a0 Plumbing", "Joe Plumbing"},
      {"Joe\tand\nSons", "Joe and Sons"},
      {"Joe\rs", "Joes"},
      {"\ufeffAcme", "Acme"},
      {"a\u200db", "a\u200db"},
      {"  Acme\u00ad \u2060 Inc\u3000", "Acme Inc"},
      {"\x01"
       "Acme\x7f\x1f",
       "Acme"},
  };
  for (const auto& [given, tidied] : cases) EXPECT_EQ(tidy(given), tidied) << given;
}

TEST(CleanNumber, ReadsRatingsAndCounts) {
  // A comma before exactly three digits groups thousands, before one or two it is a decimal point,
  // and "1,2345" comes back as given. Text that is no number keeps even its outer blanks, whereas
  // nan, infinities and overflow give the empty text.
  const Pair cases[] = {
      {"4.5", "4.5"},
      {"4.0", "4"},
      {"(4.5)", "4.5"},
      {"1,234", "1234"},
      {"1 234", "1234"},
      {"1\u00a0234", "1234"},
      {"1\u2009234", "1234"},
      {"1\u202f234", "1234"},
      {"12\u2019345", "12345"},
      {"4,5", "4.5"},
      {"12,34", "12.34"},
      {"1.234", "1.234"},
      {"1e3", "1000"},
      {"1234567", "1.23457e+06"},
      {"0.00001", "1e-05"},
      {"-0", "-0"},
      {"1_000", "1000"},
      {" 12 ", "12"},
      {"1,2345", "1,2345"},
      {"1__0", "1__0"},
      {"n/a", "n/a"},
      {"  n/a  ", "  n/a  "},
      {"nan", ""},
      {"inf", ""},
      {"-Infinity", ""},
      {"1e999", ""},
      {"", ""},
  };
  for (const auto& [given, cleaned] : cases) EXPECT_EQ(clean_number(given), cleaned) << given;
}

}  // namespace
}  // namespace qm::clean_leads
