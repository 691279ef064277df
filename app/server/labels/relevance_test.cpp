/*
 * Checks `is_unrelated` from outside with rows of niche, category, company name and expected
 * answer. Each row goes through `expect`, which calls the function once for a given name, or once
 * for each of three sample names when the row leaves the name open. The tests share no state, so
 * they can run in any order. The later ones look at category folding, at which name words count as
 * service work, and at niches that span two trades.
 */
#include "app/server/labels/relevance.h"

#include <optional>
#include <vector>

#include <gmock/gmock.h>

namespace qm::labels {
namespace {

constexpr bool UNRELATED = true;
constexpr bool RELATED = false;

struct Case {
  std::string_view niche;
  std::string_view category;
  std::optional<std::string_view> company;  // none: the answer holds for any company
  bool unrelated;
};

void expect(const Case& c) {
  // The samples cover three ways a name can act: absent, naming the plumbing trade along with a
  // service word, and naming a foreign business. A row without a company therefore states that
  // none of them changes the answer.
  const std::vector<std::string_view> companies =
      c.company ? std::vector{*c.company}
                : std::vector<std::string_view>{"", "Rooter Plumbing Services", "Bob's Diner"};
  for (const std::string_view company : companies) {
    EXPECT_EQ(is_unrelated(c.category, c.niche, company), c.unrelated)
        << c.niche << " / " << c.category << " / " << company;
  }
}

TEST(Relevance, TradeRulesDecide) {
  const std::optional<std::string_view> ANY;
  const Case cases[] = {
      {"plumber", "Plumber", ANY, RELATED},
      {"plumber", "Plumber (residential)", ANY, RELATED},
      {"plumber", "", ANY, RELATED},
      {"plumber", "Water heater installation service", "", RELATED},
      {"plumber", "Café", "", UNRELATED},
      {"plumber", "Restaurant", "Joe's Diner", UNRELATED},
      {"plumber", "Restaurant", "Rooter Grill", UNRELATED},
      {"plumber", "Thai restaurant", "Rooter Plumbing", UNRELATED},
      {"plumber", "Real estate agency", "Sunrise Realty", UNRELATED},
      {"plumber", "Real estate agency", "Leak Detection Realty", RELATED},
      {"plumber", "Plumbing supply store", "Acme Plumbing Supply", UNRELATED},
      {"plumber", "Plumbing supply store", "Joe's Plumbing Services", RELATED},
      {"plumber", "Plumbing supply store", "", UNRELATED},
      {"plumber", "Hardware store", "Smith Plumbing Repair", RELATED},
      {"plumber", "Hardware store", "Smith Plumbing Repair & Supply", UNRELATED},
      {"plumber", "General contractor", "ABC Plumbing & Heating", RELATED},
      {"plumber", "General contractor", "ABC Builders", UNRELATED},
      {"plumber", "Heating contractor", "", UNRELATED},
      {"roofer", "General contractor", "", RELATED},
      {"roofer", "Handyman", "", UNRELATED},
      {"roofer", "Handyman", "Top Roofing", RELATED},
      {"handyman", "Home improvement", "", RELATED},
      {"flooring", "Tile store", "", RELATED},
      {"flooring", "Home improvement store", "Best Floors", UNRELATED},
      {"flooring store", "Vinyl flooring supplier", "", RELATED},
      {"paint store", "Paint supplier", "", RELATED},
      {"painter", "Paint supplier", "", UNRELATED},
      {"painter", "Paint supplier", "Ace Painting Services", RELATED},
      {"plumbing and heating", "Air conditioning contractor", "", RELATED},
      {"dentist", "Restaurant", ANY, UNRELATED},
  };
  for (const Case& c : cases) expect(c);
}

TEST(Relevance, CategoriesThatFoldAlikeGetOneAnswer) {
  // Each spelling is run with a name that rescues and with one that does not. The rescued case
  // alone would prove little, since a category folded to nothing is also reported as related.
  for (const std::string_view category :
       {"Hardware store", "HARDWARE  STORE", "Hardware store (Main St)", "Hardware store\u00a0"}) {
    expect({"plumber", category, "Smith Plumbing Repair", RELATED});
    expect({"plumber", category, "Smith Hardware", UNRELATED});
  }
  // Nothing is left of these to judge.
  expect({"plumber", "水道屋", std::nullopt, RELATED});
  // "Restaurant" is a listed category, but in brackets it folds to nothing, and the empty category
  // returns false before the list is read.
  expect({"plumber", "(Restaurant)", std::nullopt, RELATED});
}

TEST(Relevance, NameWordsOfTheCategoryDoNotMakeADoer) {
  expect({"plumber", "Plumbing supply store", "Plumbing Supply", UNRELATED});
  expect({"plumber", "Installation supply store", "Rooter Installation", UNRELATED});
  // "installers" is not the category's word "installation", so it survives the removal and matches
  // the stem "install".
  expect({"plumber", "Installation supply store", "Rooter Installers", RELATED});
  // The supplier word "lumber" is found inside "plumber", so a shop so named stays aside.
  expect({"plumber", "Hardware store", "Joe the Plumber", UNRELATED});
  expect({"roofer", "Hardware store", "Acme Lumber Roofing Services", UNRELATED});
}

TEST(Relevance, AnyOfSeveralTradesIsEnough) {
  // Named by plumbing, accepted by roofing's generic builders, and the reverse.
  expect({"roofing and plumbing", "General contractor", "", RELATED});
  // Roofing's narrow generic pattern does not take "handyman", but the plumbing name pattern finds
  // "drain" and rescues the lead.
  expect({"roofing and plumbing", "Handyman", "Drain Masters", RELATED});
  expect({"roofing and plumbing", "Handyman", "Acme", UNRELATED});
}

}  // namespace
}  // namespace qm::labels
