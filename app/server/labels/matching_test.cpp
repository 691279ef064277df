/*
 * Checks the word comparisons with tables of inputs and expected answers, one table for each
 * function, and prints the row that fails. No database or fixture is involved. Many rows depend on
 * the contents of the word lists, groups and trade patterns in the tables header, so a change
 * there can alter an expected answer here without any change to the matching code.
 */
#include "app/server/labels/matching.h"

#include <gmock/gmock.h>

namespace qm::labels {
namespace {

// A row for the tests that ask a yes or no question about a niche and a category. The views point
// at string literals, which last for the whole run.
struct Pair {
  std::string_view niche;
  std::string_view category;
  bool expected;
};

TEST(Matching, FoldsToLowerCaseAscii) {
  const struct {
    std::string_view text, folded;
  } cases[] = {
      {"Café Élite", "cafe elite"}, {"Ångström", "angstrom"}, {"\uFB01sh", "fish"},
      {"Straße", "strae"},          {"Œuvre", "uvre"},        {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ascii(c.text), c.folded) << c.text;
}

// "services" loses "es" rather than "s". "fences" is cut to "fenc" while the five-letter "fence"
// stays whole, so singular and plural do not always share a stem.
TEST(Matching, StemsCutTheLongestEndingOfLongWords) {
  const struct {
    std::string_view word, stem;
  } cases[] = {
      {"plumbers", "plumb"},
      {"roofing", "roof"},
      {"electricians", "electric"},
      {"services", "servic"},
      {"installation", "installat"},
      {"dentists", "dent"},
      {"heaters", "heat"},
      {"fences", "fenc"},
      {"fence", "fence"},
      {"tiles", "tiles"},
      {"pools", "pools"},
      {"glass", "glass"},
      {"paintings", "paint"},
      {"carpet", "carpet"},
  };
  for (const auto& c : cases) EXPECT_EQ(stem(c.word), c.stem) << c.word;
}

// The root may sit inside another word: "pool" is found in "liverpool" and "tree" in "treehouse".
// These rows fix that behaviour, so a switch to whole words would fail them.
TEST(Matching, NameFitsNicheBySubstringOfAStem) {
  const struct {
    std::string_view niche, company;
    bool fits;
  } cases[] = {
      {"plumber", "Joe's Plumbing & Heating", true},
      {"tree service", "Treehouse Cafe", true},
      {"pool", "Liverpool Bakery", true},
      {"spa", "Spa World", false},      // no word of 4 letters
      {"movers", "Movers Inc", false},  // the stem mov is too short
      {"plumber", "", false},
      {"plumber", "JOE  THE   PLUMB", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(name_fits_niche(c.company, c.niche), c.fits) << c.niche << " / " << c.company;
  }
}

// "abogado" and "lawyer" have no word or prefix in common, so that row passes through a group of
// `REL`. For "hvac" and "heating contractor" none of the three comparisons holds.
TEST(Matching, NicheMatchesCategoryByWordPrefixOrGroup) {
  const Pair cases[] = {
      {"dentist", "Dental clinic", true},  // prefix dent
      {"lawyer", "Attorney", true},        // related words
      {"abogado", "Lawyer", true},
      {"pools", "Pool", true},  // plural
      {"kids", "Kid", true},
      {"dj", "DJ", false},  // niche words shorter than 3 letters are dropped
      {"hvac", "Heating contractor", false},
      {"café", "Cafe", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(niche_matches_category(c.niche, c.category), c.expected)
        << c.niche << " / " << c.category;
  }
}

// "Plumber" is foreign to a dentist, yet not unrelated, because the category is not listed. The
// storage rows separate the two ways out: "Junk Storage" contains the niche word "junk", while
// "moving" needs no company name since it shares a related group with storage.
TEST(Matching, BasicTestUnrelatesOnlyListedCategories) {
  const struct {
    std::string_view category, niche, company;
    bool unrelated;
  } cases[] = {
      {"Restaurant", "plumber", "", true},
      {"Italian restaurant", "plumber", "", true},
      {"Dentist", "dentist", "", false},
      {"Plumber", "dentist", "", false},
      {"Motel (temporarily closed)", "plumber", "", true},
      {"", "plumber", "", false},
      {"(closed)", "plumber", "", false},
      {"Storage facility", "junk removal", "Junk Storage", false},
      {"Storage facility", "junk removal", "Bob Storage", true},
      {"Storage facility", "moving", "Bob Storage", false},
      {"Storage facility", "moving", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_unrelated_basic(c.category, c.niche, c.company), c.unrelated)
        << c.category << " / " << c.niche << " / " << c.company;
  }
}

// "roofing" is cut to "roof" and meets the niche word as it stands. "Repair service" has the
// niche's own word, but fillers are removed on both sides and nothing is left to compare.
TEST(Matching, SharesWordComparesStemsWithoutFillers) {
  const Pair cases[] = {
      {"roof repair", "Roofing contractor", true},
      {"pool", "Pools", false},  // too short to be stemmed
      {"moving", "Mover", false},
      {"movers", "Moving company", true},
      {"repair", "Repair service", false},  // fillers only
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shares_word(c.niche, c.category), c.expected) << c.niche << " / " << c.category;
  }
}

// "contractor" equals its category and still fails, because a category made of fillers leaves no
// word to judge by. In the supply store row it is "store" that the niche lacks.
TEST(Matching, CategoryIsNicheWhenItSaysNothingMore) {
  const Pair cases[] = {
      {"roofing contractor", "Roofing contractor", true},
      {"plumbing", "Plumber", true},
      {"roofing contractor", "Roofing supply store", false},  // store counts here
      {"contractor", "Contractor", false},
      {"gutter", "Gutter cleaning service", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cat_is_niche(c.niche, c.category), c.expected) << c.niche << " / " << c.category;
  }
}

// The last row shows the order: "hvac" precedes "plumbing" as in `TRADES`, although the niche
// names plumbing first. "Pressure Washing" is given with capitals to check that the niche is
// folded before the patterns run.
TEST(Matching, NicheBelongsToTheTradesThatItNames) {
  const struct {
    std::string_view niche;
    std::vector<std::string_view> trades;
  } cases[] = {
      {"garage door repair", {"garage doors"}},
      {"auto painting", {}},
      {"paintball", {}},
      {"roofer", {"roofing"}},
      {"roof cleaning", {"roofing"}},
      {"window cleaning", {"windows"}},
      {"drain cleaning", {"plumbing"}},
      {"Pressure Washing", {"pressure washing"}},
      {"garden center", {}},
      {"cleaning", {}},
      {"dentist", {}},
      {"plumbing and heating", {"hvac", "plumbing"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string_view> names;
    for (const Trade* trade : niche_trades(c.niche)) names.push_back(trade->trade);
    EXPECT_EQ(names, c.trades) << c.niche;
  }
}

}  // namespace
}  // namespace qm::labels
