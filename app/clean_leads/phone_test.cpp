/*
 * Runs normalize_phone over tables of raw text and compares what comes back with a whole Phone, so
 * that the toll-free flag is checked along with the number. One table pairs accepted and refused
 * spellings with a country; the two shorter tests expect an empty Phone, for numbers written with
 * another calling code and for text that yields no usable number.
 */
#include "app/clean_leads/phone.h"

#include <gtest/gtest.h>

namespace qm::clean_leads {

// GoogleTest finds this by argument-dependent lookup when it prints a failed comparison, so it has
// to stay in the namespace of Phone and outside the unnamed one.
void PrintTo(const Phone& phone, std::ostream* out) {
  *out << "{" << phone.number << (phone.toll_free ? ", toll-free}" : "}");
}

namespace {

struct Case {
  const char* raw;
  const char* country;
  const char* number;
  bool toll_free = false;
};

TEST(NormalizePhone, FollowsTheRulesOfEachCountry) {
  // Codes are matched as written: "GB" in capitals falls under the North American rules. An
  // extension may lack its digits ("ext"), but the seven digits after "x" are not taken for one,
  // and that number is refused.
  const Case cases[] = {
      {"(212) 555-0100", "us", "+12125550100"},
      {"1 (212) 555-0100", "us", "+12125550100"},
      {"+1 212-555-0100", "us", "+12125550100"},
      {"1-800-555-0199", "us", "+18005550199", true},
      {"212-555-0100 ext. 12", "us", "+12125550100"},
      {"+1-212-555-0100 EXTENSION 4", "us", "+12125550100"},
      {"212.555.0100 x204", "ca", "+12125550100"},
      {"212-555-0100 #5", "us", "+12125550100"},
      {"\uff08\uff12\uff11\uff12\uff09\uff15\uff15\uff15\uff0d\uff10\uff11\uff10\uff10", "us",
       "+12125550100"},
      {"212 555 0100 x 1234567", "us", ""},
      {"212 555 0100 ext", "us", "+12125550100"},
      {"555-0100", "us", ""},
      {"(012) 555-0100", "us", ""},
      {"212-155-0100", "us", ""},
      {"+44 20 7946 0000", "us", ""},
      {"212-555-0100", "GB", "+12125550100"},
      {"020 7946 0000", "gb", "+442079460000"},
      {"+44 20 7946 0000", "gb", "+442079460000"},
      {"+44 (0)20 7946 0000", "gb", "+442079460000"},
      {"0044 (0)20 7946 0000", "gb", "+442079460000"},
      {"44 20 7946 0000", "gb", "+442079460000"},
      {"01632 96012", "gb", "+44163296012"},
      {"0808 157 0192", "gb", "+448081570192", true},
      {"+1 212 555 0100", "gb", ""},
      {"(02) 5550 1234", "au", "+61255501234"},
      {"+61 (0)2 5550 1234", "au", "+61255501234"},
      {"0061 2 5550 1234", "au", "+61255501234"},
      {"0011 61 2 5550 1234", "au", ""},
      {"0491 570 156", "au", "+61491570156"},
      {"1300 975 707", "au", "+611300975707", true},
      {"+61 1300 975 707", "au", "+611300975707", true},
      {"13 12 34", "au", "+61131234", true},
      {"+61 13 12 34", "au", "+61131234", true},
      {"61 13 12 34", "au", ""},
      {"+61 1312 3456", "au", ""},
      {"0131 234 567", "au", "+61131234567", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalize_phone(c.raw, c.country), (Phone{c.number, c.toll_free}))
        << c.raw << " in " << c.country;
  }
}

TEST(NormalizePhone, RefusesOtherCountriesWrittenAsInternational) {
  // Ten digits after another calling code once passed for a North American number.
  for (const char* raw : {"+65 6234 5678", "+49 3022 6789", "+ 212 555 0100"}) {
    EXPECT_EQ(normalize_phone(raw, "us"), Phone{}) << raw;
    EXPECT_EQ(normalize_phone(raw, "ca"), Phone{}) << raw;
  }
  // The same leading plus with calling code 1 is still accepted, so the refusals above do not come
  // from the plus alone.
  EXPECT_EQ(normalize_phone("+1 (212) 555-0100", "us").number, "+12125550100");
}

TEST(NormalizePhone, GivesNothingWithoutDigits) {
  for (const char* country : {"us", "gb", "au"}) {
    for (const char* raw : {"", "   ", "n/a", "call us", "+", "x 12x"}) {
      EXPECT_EQ(normalize_phone(raw, country), Phone{}) << raw;
    }
  }
}

}  // namespace
}  // namespace qm::clean_leads
