/*
 * Checks which addresses count as a company's own website and how an address is rid of tracking
 * parameters. real_website is held to lists of refused and accepted addresses and to the
 * SOCIAL_HOSTS table itself. clean_website is held to fixed pairs first, then compared with
 * rewritten, a reference built from the general URL functions, over a grid of assembled addresses.
 */
#include "app/clean_leads/website.h"

#include <gtest/gtest.h>

#include "common/text.h"
#include "common/url.h"

namespace qm::clean_leads {
namespace {

// The host decides, whatever its letter case and with or without a scheme; subdomains such as m.,
// l. and business. are refused along with facebook.com. Blank texts, a relative path and a bare
// query have no host to judge.
TEST(RealWebsite, RefusesSocialPagesAndTextsWithoutAHost) {
  for (const char* website :
       {"", "   ", "facebook.com/joes", "https://www.facebook.com/joes", "HTTP://M.FaceBook.com",
        "l.facebook.com/l.php?u=x", "business.facebook.com/x", "goo.gl/maps/abc",
        "https://maps.app.goo.gl/abc", "/relative/page", "//facebook.com/x", "?q", " x.com ",
        "https://linktr.ee/joe", "wa.me/15551234567", "https://maps.google.com/?cid=1",
        "https://www.yelp.com/biz/joes"}) {
    EXPECT_FALSE(real_website(website)) << website;
  }
}

TEST(RealWebsite, AcceptsCompanySites) {
  for (const char* website :
       {"joesplumbing.com", "https://www.joesplumbing.com/contact", "facebook.com.example.net",
        "notfacebook.com", "yelp.ca/biz/joes", "https://www.google.com/maps/place/x", "localhost",
        "joes.com.", "ftp://facebook.com", "https://www./x", "http:///facebook.com"}) {
    EXPECT_TRUE(real_website(website)) << website;
  }
}

TEST(RealWebsite, ListsEachServiceOnce) {
  for (const std::string_view host : SOCIAL_HOSTS) {
    EXPECT_FALSE(real_website(host)) << host;
    EXPECT_FALSE(real_website(std::string("https://www.") + std::string(host) + "/page")) << host;
    // An entry has to be a bare host; one with a slash, colon or space in it could not equal the
    // host part of an address.
    EXPECT_EQ(host.find_first_of("/: "), std::string_view::npos);
  }
}

TEST(CleanWebsite, DropsTrackingParameters) {
  // A query is written anew even when nothing is dropped from it, so %20 becomes +, a comma
  // becomes %2C and a lone flag gains an equals sign. Without a query the text is just trimmed,
  // and a%20b stays. A question mark after # belongs to the fragment.
  const std::pair<const char*, const char*> cases[] = {
      {"  https://joes.com/a  ", "https://joes.com/a"},
      {"https://joes.com/a%20b", "https://joes.com/a%20b"},
      {"https://joes.com/?utm_source=maps&utm_medium=x", "https://joes.com/"},
      {"https://joes.com/?id=5&gclid=abc&ref=", "https://joes.com/?id=5&ref="},
      {"https://joes.com/?UTM_Campaign=1&_gac=2&mc_cid=3&_gl=4", "https://joes.com/?_gl=4"},
      {"https://joes.com/p?x=1&fbclid=2#top", "https://joes.com/p?x=1#top"},
      {"https://joes.com/p#frag?utm_source=x", "https://joes.com/p#frag?utm_source=x"},
      {"joes.com/p?a=1&utm_source=x", "joes.com/p?a=1"},
      {"HTTPS://Joes.com/?a=b%20c,d&flag", "https://Joes.com/?a=b+c%2Cd&flag="},
      {"https://joes.com/?#", "https://joes.com/"},
      {"https://joes.com/?a&&b=2&fbclid=1&", "https://joes.com/?a=&b=2"},
      {"https://joes.com/?a=x=y&gclid=1", "https://joes.com/?a=x%3Dy"},
      {"http://[::1/?utm_source=x", "http://[::1/?utm_source=x"},
  };
  for (const auto& [given, cleaned] : cases) EXPECT_EQ(clean_website(given), cleaned) << given;
}

// The rewrite through the general URL operations, which the quicker paths must agree with.
std::string rewritten(std::string_view website) {
  const std::string_view trimmed = text::trim(website);
  // Stopping here keeps an address without a question mark as it is spelled; splitting and joining
  // could respell it.
  if (!text::contains(trimmed, "?")) return std::string(trimmed);
  std::optional<url::Parts> parts = url::split(trimmed);
  if (!parts) return std::string(trimmed);
  url::Parameters kept = url::parse_query(parts->query);
  // Knows just the tracking names that the grid below uses: utm_ in either case, and gclid. A grid
  // query with fbclid would need that name here too, or the two results would differ.
  std::erase_if(kept, [](const url::Parameter& p) {
    return text::lower(p.name).starts_with("utm_") || p.name == "gclid";
  });
  parts->query = url::write_query(kept);
  return url::join(*parts);
}

TEST(CleanWebsite, AgreesWithTheGeneralRewrite) {
  for (const char* scheme : {"https://", "http://", "HTTP://", "", "ftp://"}) {
    for (const char* host : {"joes.com", "", "[::1]"}) {
      for (const char* path : {"", "/", "/a b", "//x"}) {
        // Every query begins with a question mark, so rewritten gets past its first return
        // throughout. The grid makes 5 x 3 x 4 x 8 x 4 = 1920 addresses, some without a host.
        for (const char* query : {"?", "?a=1", "?utm_source=x&b=", "?a=x=y&gclid=1", "?&&c",
                                  "?e=%20", "?f=+&UTM_x=2", "?g=\u00e9"}) {
          for (const char* fragment : {"", "#", "#top", "#x?y"}) {
            const std::string website = std::string(scheme) + host + path + query + fragment;
            EXPECT_EQ(clean_website(website), rewritten(website)) << website;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace qm::clean_leads
