/*
 * Checks the choice of an address through first_email and the judging of addresses and websites
 * through the functions beneath it. Most tests are tables of input and expected result, with an
 * empty result standing for a refusal. The address check is also compared with a regular
 * expression over generated texts, so that its hand-written path cannot drift from the pattern.
 */
#include "app/clean_leads/email.h"

#include <random>

#include <gtest/gtest.h>

#include "app/clean_leads/email_domains.h"
#include "common/regex.h"

namespace qm::clean_leads {
namespace {

struct Case {
  const char* raw;
  const char* website;
  const char* chosen;
};

TEST(FirstEmail, PrefersTheSiteDomainThenCompaniesThenFreeMail) {
  const Case cases[] = {
      {"joe@gmail.com; info@other.com; hello@joes.com", "https://shop.joes.com/x",
       "hello@joes.com"},
      {"joe@gmail.com, info@other.com", "", "info@other.com"},
      {"joe@gmail.com", "", "joe@gmail.com"},
      {"a@one.com b@two.com", "", "a@one.com"},
      {"a@other.com sales@mail.joes.com", "joes.com", "sales@mail.joes.com"},
      {"a@other.com b@notjoes.com", "joes.com", "a@other.com"},
      {"a@protonmail.ch | b@live.com", "", "a@protonmail.ch"},
      {"a@ymail.com|b@one.com", "", "b@one.com"},
      {"a@joes.com", "localhost", "a@joes.com"},
  };
  for (const Case& c : cases) EXPECT_EQ(first_email(c.raw, c.website), c.chosen) << c.raw;
}

TEST(FirstEmail, CleansUpAndRefusesJunk) {
  const std::pair<const char*, const char*> cases[] = {
      {"mailto:Info@Joes.com?subject=Hi", "info@joes.com"},
      {"u003cinfo@joes.comu003e", "info@joes.com"},
      {"%3Cinfo@joes.com%3E%20", "info@joes.com"},
      {"(info@joes.com).", "info@joes.com"},
      {"info\uff20joes.com", "info@joes.com"},
      {"Write to info@joes.com.", "info@joes.com"},
      {"info@joes.com?ref=@2x", "info@joes.com"},
      {"Info@\u010cist\u00edrna.cz", "info@\u010dist\u00edrna.cz"},
      {"logo@2x.png", ""},
      {"info@24x7plumbing.com", ""},
      {"noreply@joes.com", ""},
      {"info@mail.example.net", ""},
      {"info@yourdomain.net", ""},
      {"info@sentry.io", ""},
      {"abc@o123.ingest.sentry.io", ""},
      {"jo..e@joes.com", ""},
      {"photo.jpg@joes.com", ""},
      {"a@gmial.com", ""},
      {"a@mailinator.com", ""},
      {"a@joes.c0m", ""},
      {"a@-joes.com", ""},
      {"&lt;info@joes.com&gt;", ""},
      {"\\u003cinfo@joes.com", ""},
      {"mailto:.info@joes.com", ""},
      {"", ""},
  };
  for (const auto& [raw, chosen] : cases) EXPECT_EQ(first_email(raw), chosen) << raw;
}

// The limits are 64 characters before the at sign and 254 in all: 64 + 1 + 185 + 4 makes exactly
// 254.
TEST(FirstEmail, KeepsToTheLengthsOfAnAddress) {
  const std::string local(64, 'a');
  EXPECT_EQ(first_email(local + "@joes.com"), local + "@joes.com");
  EXPECT_EQ(first_email("a" + local + "@joes.com"), "");
  const std::string piece = local + "@" + std::string(185, 'b') + ".com";
  ASSERT_EQ(piece.size(), 254u);
  EXPECT_EQ(first_email(piece), piece);
  // One more letter makes 255 characters. The ending ".comm" is still well formed and the local
  // part still has 64, so only the total length can cause the refusal.
  EXPECT_EQ(first_email("b" + piece.substr(1) + "m"), "");
}

TEST(IsAddress, AgreesWithTheAddressPattern) {
  const Regex pattern(R"(^[\w.%+\-']+@(?!-)[\w\-]+(?:\.[\w\-]+)*\.[^\W\d_]{2,}$)");
  // The fixed seed makes a failure come back on the next run. The generator is held by the lambda,
  // hence `mutable`, and `most` is an inclusive limit, so a piece may be empty.
  auto pick = [random = std::mt19937(42)](std::string_view alphabet, std::size_t most) mutable {
    std::string text;
    for (std::size_t n = random() % (most + 1); n > 0; --n)
      text += alphabet[random() % alphabet.size()];
    return text;
  };
  int addresses = 0;
  for (int i = 0; i < 50000; ++i) {
    // Small alphabets with dots, hyphens and stray at signs give many near misses as well as valid
    // addresses.
    const std::string text =
        pick("a9_.%+-'@#", 3) + "@" + pick("ab9_-.", 4) + "." + pick("ab9_-.@", 3);
    const bool matches = pattern.full_match(text).has_value();
    ASSERT_EQ(is_address(text), matches) << text;
    addresses += matches ? 1 : 0;
  }
  // Agreement would prove little if nearly every text were refused by both sides, so a fair number
  // must match.
  EXPECT_GT(addresses, 200);
  EXPECT_TRUE(is_address("j\u00f6rg@m\u00fcller.de"));
  // The digit at the end of the last label is what refuses this one; the accented letter alone
  // would pass.
  EXPECT_FALSE(is_address("j\u00f6rg@m\u00fcller.d\u00e92"));
}

TEST(SiteDomain, FindsTheRegistrableDomain) {
  const std::pair<const char*, const char*> cases[] = {
      {"shop.joes.com/x", "joes.com"},
      {"HTTPS://www.Joes.co.uk:8080/p", "joes.co.uk"},
      {"http://a.b.com.au", "b.com.au"},
      {"uni.ac.jp", "uni.ac.jp"},
      {"shop.joes.me.uk", "joes.me.uk"},
      {"shop.joes.uk", "joes.uk"},
      {"joes.com", "joes.com"},
      {"localhost", ""},
      {"/joes.com", ""},
      {"", ""},
  };
  for (const auto& [website, domain] : cases) EXPECT_EQ(site_domain(website), domain) << website;
}

}  // namespace
}  // namespace qm::clean_leads
