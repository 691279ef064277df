/*
 * Checks the search on a small page and the form check on single addresses.
 */
#include "engine/listing/emails.h"

#include <gtest/gtest.h>

namespace qm::listing {
namespace {

TEST(Emails, FindsMailtoLinksThenTextEachOnce) {
  const std::string html = R"(<a href="mailto:Info@Hartley.example?subject=Quote">Mail</a>
    <img src="logo@2x.png"> Write to office.hartley@example.com. Or INFO@hartley.example,
    or sales@bad..example, or <a href="mailto:%20team@hartley.example">team</a>)";
  EXPECT_EQ(FindEmails(html),
            (std::vector<std::string>{"Info@Hartley.example", "team@hartley.example",
                                      "office.hartley@example.com"}));
  EXPECT_TRUE(FindEmails("<p>no address here, just @ signs and a@b</p>").empty());
}

TEST(Emails, ValidatesTheirForm) {
  for (const char* good : {"a@b.co", "first.last+tag@sub.domain.example"}) {
    EXPECT_TRUE(IsValidEmail(good)) << good;
  }
  for (const char* bad : {"a@b", "@b.com", "a@b.png", "a@-b.com", "a b@c.com", "a@b..com"}) {
    EXPECT_FALSE(IsValidEmail(bad)) << bad;
  }
}

}  // namespace
}  // namespace qm::listing
