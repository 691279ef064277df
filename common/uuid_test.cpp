/*
 * Checks parse against accepted and refused spellings, and then uses it to check what make_random
 * gives.
 */
#include "common/uuid.h"

#include <set>

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(Uuid, ReadsEveryWrittenFormIntoTheCanonicalOne) {
  const std::string canonical = "0f8fad5b-d9cb-469f-a165-70867728950e";
  for (const std::string_view text :
       {"0f8fad5b-d9cb-469f-a165-70867728950e", "0F8FAD5B-D9CB-469F-A165-70867728950E",
        "0f8fad5bd9cb469fa16570867728950e", "{0f8fad5b-d9cb-469f-a165-70867728950e}",
        "urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e"}) {
    EXPECT_EQ(uuid::parse(text), canonical) << text;
  }
}

TEST(Uuid, RefusesWhatIsNoUuid) {
  // The wrapped bare digits have 34 and 41 characters, which match none of the lengths that parse
  // knows.
  for (const std::string_view text : {
           "",
           "0f8fad5b-d9cb-469f-a165-70867728950",   // a digit short
           "0f8fad5bd-9cb-469f-a165-70867728950e",  // a dash out of place
           "0f8fad5b-d9cb-469f-a165-70867728950g",  // no hexadecimal digit
           "0f8fad5b+d9cb-469f-a165-70867728950e",  // no dash
           "{0f8fad5bd9cb469fa16570867728950e}",    // braces around bare digits
           "urn:uuid:0f8fad5bd9cb469fa16570867728950e",
           " 0f8fad5b-d9cb-469f-a165-70867728950e",
       }) {
    EXPECT_EQ(uuid::parse(text), std::nullopt) << text;
  }
}

TEST(Uuid, MakesCanonicalRandomVersionFourUuids) {
  std::set<std::string> made;
  for (int i = 0; i < 100; ++i) {
    const std::string id = uuid::make_random();
    // parse gives back the canonical form, so an unchanged text was canonical already.
    EXPECT_EQ(uuid::parse(id), id);
    // Two dashes come before the 13th digit, which puts it at index 14.
    EXPECT_EQ(id[14], '4') << id;
    // The 17th digit, after three dashes. Its top bits are 10, which leaves 1000 to 1011, or 8 to
    // b.
    EXPECT_NE(std::string_view("89ab").find(id[19]), std::string_view::npos) << id;
    made.insert(id);
  }
  EXPECT_EQ(made.size(), 100u);
}

}  // namespace
}  // namespace qm
