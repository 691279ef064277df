#include "common/regex.h"

#include <gmock/gmock.h>

namespace qm {
namespace {

using ::testing::ElementsAre;

TEST(Regex, AnchorsAsAsked) {
  const Regex pattern("a|ab");
  EXPECT_EQ(pattern.search("xab")->start(), 1);
  EXPECT_FALSE(pattern.match("xab"));
  EXPECT_FALSE(
      pattern.match("\x80"
                    "ab"));
  EXPECT_EQ((*pattern.match("ab"))[0], "a");
  EXPECT_EQ((*pattern.full_match("ab"))[0], "ab");
  EXPECT_FALSE(pattern.full_match("ab\n"));
}

TEST(Regex, KnowsUnicodeAndGroups) {
  const Regex pattern(R"((?i)(x)?(?P<word>ž\w+)\s\S\D\W[^a](y)?)");
  const auto found = pattern.search("\xFF Žluť\u00a0éé€é");
  ASSERT_TRUE(found);
  EXPECT_EQ((*found)[pattern.group("word")], "Žluť");
  EXPECT_FALSE(found->has(1));
  EXPECT_EQ((*found)[3], "");
}

TEST(Regex, WalksAllMatches) {
  EXPECT_THAT(Regex(R"(\d+)").find_all("1 a 23"), ElementsAre("1", "23"));
  EXPECT_THAT(Regex(" ?, ?").split(",a , b"), ElementsAre("", "a", "b"));
  EXPECT_EQ(Regex("x*").replace_all("éxb", "-"), "-é--b-");
  EXPECT_EQ(Regex(Regex::escape("a.+")).replace_first("aa a.+ a.+", "$1"), "aa $1 a.+");
}

TEST(Regex, ALongTextIsNotMistakenForNoMatch) {
  EXPECT_TRUE(Regex("(a|b)*c").full_match(std::string(500'000, 'a') + "c"));
  EXPECT_THROW(Regex("("), RegexError);
}

}  // namespace
}  // namespace qm
