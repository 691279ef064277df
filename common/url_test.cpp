/*
 * Checks splitting, joining, rejecting and escaping of URLs against expected strings.
 */
#include "common/url.h"

#include <gtest/gtest.h>

namespace qm::url {
namespace {

TEST(Url, SplitsAndJoins) {
  // An empty query or fragment loses its delimiter on joining, and the tab goes while splitting:
  // hence "example.com/a" in the second case.
  const std::pair<const char*, const char*> cases[] = {
      {"HTTP://Example.com/a?b=1#c?d", "http://Example.com/a?b=1#c?d"},
      {"example.com/a\t?#", "example.com/a"},
      {"http://[::1]:80?x", "http://[::1]:80?x"},
      {"http:////a", "http:////a"},
  };
  for (const auto& [given, joined] : cases) EXPECT_EQ(join(split(given).value()), joined);
  // An unclosed bracket, an unopened one, a bracketed name that is no IP literal, and a character
  // that normalises to "a/c".
  for (const char* bad : {"http://[::1/", "http://a]/", "http://[host]/", "http://a℀b/"}) {
    EXPECT_FALSE(split(bad)) << bad;
  }
}

TEST(Url, SplitsAnAuthority) {
  const Authority proxy = split_authority("me:p%40ss:@@Proxy.Example:8080");
  EXPECT_EQ(proxy.user + "|" + proxy.password + "|" + proxy.host + "|" + proxy.port,
            "me|p@ss:@|proxy.example|8080");
  EXPECT_EQ(split_authority("[::1]").host, "[::1]");
}

TEST(Url, ReadsAndWritesQueries) {
  // The empty piece is skipped, and "%zz" and "%4" stay since they lack two hexadecimal digits.
  const Parameters parameters = parse_query("a=1+%2B2&&flag&%C3%A9=%FF%zz%4&a=x=y");
  EXPECT_EQ(parameters,
            (Parameters{{"a", "1 +2"}, {"flag", ""}, {"é", "\uFFFD%zz%4"}, {"a", "x=y"}}));
  EXPECT_EQ(write_query(parameters), "a=1+%2B2&flag=&%C3%A9=%EF%BF%BD%25zz%254&a=x%3Dy");
}

}  // namespace
}  // namespace qm::url
