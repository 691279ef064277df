/*
 * Checks the UTF-8 helpers and the text operations with inputs chosen for their edge cases:
 * characters of one to four bytes, broken sequences, and mappings that change the length.
 */
#include "common/text.h"

#include <gmock/gmock.h>

#include "common/utf8.h"

namespace qm::text {
namespace {

TEST(Utf8, CountsAndCutsCodePoints) {
  EXPECT_EQ(utf8::length("aé€😀"), 4);
  EXPECT_EQ(utf8::head("aé€😀", 3), "aé€");
  EXPECT_EQ(utf8::head("a", 3), "a");
  // The literal is split because "b", "e" and "c" would otherwise be read as more digits of the \x
  // escape.
  EXPECT_EQ(utf8::from_latin1("Qu\xE9"
                              "bec"),
            "Québec");
}

TEST(Utf8, MendsInvalidBytes) {
  // A three-byte character cut short, an encoded surrogate and a four-byte character cut short:
  // the first and last give one U+FFFD, the surrogate one for each of its three bytes.
  const std::string_view broken = "a long start \xE2\x82 \xED\xA0\x80 é\xF0\x9F";
  EXPECT_FALSE(utf8::is_valid(broken));
  EXPECT_EQ(utf8::replace_invalid(broken), "a long start \uFFFD \uFFFD\uFFFD\uFFFD é\uFFFD");
  EXPECT_EQ(utf8::drop_invalid(broken), "a long start   é");
}

TEST(Text, WhiteSpaceIsUnicode) {
  EXPECT_EQ(trim("\u3000\x1F à b\u00a0\n"), "à b");
  EXPECT_EQ(trim("à"), "à");  // ends in the byte of a Latin-1 no-break space
  EXPECT_EQ(trim(" \x80"), "\x80");
  EXPECT_EQ(collapse_spaces(" a\u2003\tb\u200bc "), "a b\u200bc");
  EXPECT_THAT(words(" \t"), ::testing::IsEmpty());
}

TEST(Text, MapsCaseAndFormsFully) {
  EXPECT_EQ(lower("İ ΣΑΣ Straße"), "i\u0307 σας straße");
  EXPECT_EQ(upper("straße"), "STRASSE");
  EXPECT_EQ(casefold("ΣΑΣ Straße"), "σασ strasse");
  EXPECT_EQ(nfkc("１\u00a0e\u0301"), "1 é");
  EXPECT_EQ(nfkd("ﬁé"), "fie\u0301");
}

TEST(Text, SplittingKeepsEmptyPieces) {
  EXPECT_THAT(split(",a,,", ","), ::testing::ElementsAre("", "a", "", ""));
  EXPECT_EQ(replace_all("aaa", "aa", "a"), "aa");
  EXPECT_EQ(strip("()", ")("), "");
}

}  // namespace
}  // namespace qm::text
