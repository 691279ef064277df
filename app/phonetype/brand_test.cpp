/*
 * Checks brand against a table of legal names and the names expected for them, from both the
 * carrier table and the tidying rules.
 */
#include "app/phonetype/brand.h"

#include <gtest/gtest.h>

namespace qm::phonetype {
namespace {

TEST(Brand, GivesTheNameThatUsersKnow) {
  // Several rows fix the edges of a rule: "USA" and "HUB" stay upper as three-letter words, "SKY"
  // and "NET" are exceptions to that, and "AND" is lowered because it is not the first word. The
  // lower-case first row shows that case and spacing do not matter.
  const std::pair<const char*, const char*> cases[] = {
      {"  neutral   tandem - illinois, llc ", "Inteliquent"},
      {"LEVEL 3 COMMUNICATIONS, LLC", "Lumen (Level 3)"},
      {"T-MOBILE USA, INC.", "T-Mobile"},
      {"AT&T MOBILITY LLC", "AT&T Mobility"},
      {"CELLCO PARTNERSHIP DBA VERIZON WIRELESS - NY", "Verizon Wireless"},
      {"COX COMMUNICATIONS", "Cox"},
      {"COXSWAIN TELECOM", "Coxswain Telecom"},
      {"USA MOBILITY", "USA Mobility"},
      {"IDT AMERICA", "IDT America"},
      {"PEERING HUB", "Peering HUB"},
      {"WIDE VOICE", "Wide Voice"},
      {"8X8", "8x8"},
      {"TON80", "Ton80"},
      {"THE SKY WAY AND ONE NET", "The Sky Way and One Net"},
      {"MID-PLAINS TELEPHONE - NE", "Mid-Plains Telephone"},
      {"ACME HOLDINGS D/B/A ZIPLINE PHONE", "Zipline Phone"},
      {"NORTHWEST FIBER, L.L.C.", "Northwest Fiber"},
      {"LLC", "Llc"},
      {"Bell Mobility Inc.", "Bell Mobility"},
      {"", ""},
  };
  for (const auto& [company, expected] : cases) EXPECT_EQ(brand(company), expected) << company;
}

}  // namespace
}  // namespace qm::phonetype
