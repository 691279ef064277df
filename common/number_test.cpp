#include "common/number.h"

#include <gtest/gtest.h>

namespace qm::number {
namespace {

TEST(Number, ParsesWholeTextsOnly) {
  EXPECT_EQ(parse_integer("+007"), 7);
  EXPECT_EQ(parse_real("-.5e1"), -5);
  for (const char* text : {"", "+", "+-1", " 1", "0x10", "1e", "nan", "1.2.3"}) {
    EXPECT_FALSE(parse_saturated(text)) << text;
    EXPECT_FALSE(parse_real(text)) << text;
  }
  EXPECT_FALSE(parse_integer("9223372036854775808"));
  EXPECT_EQ(parse_saturated("-99999999999999999999"), INT64_MIN);
}

TEST(Number, RoundsHalvesToEven) {
  EXPECT_EQ(round(2.5), 2);
  EXPECT_EQ(round(3.5), 4);
  EXPECT_EQ(round(1e300), INT64_MAX);
  EXPECT_EQ(round(0.125, 2), 0.12);
  EXPECT_EQ(round(2.675, 2), 2.67);  // just under the half in binary
}

TEST(Number, GroupsThousands) {
  EXPECT_EQ(with_commas(-999), "-999");
  EXPECT_EQ(with_commas(1'234'567), "1,234,567");
}

}  // namespace
}  // namespace qm::number
