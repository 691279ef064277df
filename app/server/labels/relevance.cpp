/*
 * Decides whether a category is foreign to a niche through a chain of early returns, so the order
 * of the tests is part of the rule. The folded category and the niche's trades come first, then
 * one match of the company name against those trades, which later tests use as a rescue. Listed
 * foreign categories are settled before shops, and shops before the trades' own and generic
 * patterns.
 */
#include "app/server/labels/relevance.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/server/labels/matching.h"

namespace qm::labels {
namespace {

using Trades = std::vector<const Trade*>;

bool any_finds(const Trades& trades, std::optional<Regex> Trade::*pattern, std::string_view text) {
  return std::ranges::any_of(trades, [&](const Trade* trade) {
    return (trade->*pattern).has_value() && (trade->*pattern)->found_in(text);
  });
}

bool any_finds(const Trades& trades, Regex Trade::*pattern, std::string_view text) {
  return std::ranges::any_of(trades,
                             [&](const Trade* trade) { return (trade->*pattern).found_in(text); });
}

// The words of the company name that its category lacks, in order, joined by blanks.
std::string rest_of_name(std::string_view name, std::string_view cat) {
  static const Regex NAME_WORD("[a-z0-9/&']+");
  const std::vector<std::string_view> cat_words = letter_words(cat);
  std::vector<std::string_view> rest;
  for (const std::string_view word : NAME_WORD.find_all(name)) {
    if (std::ranges::find(cat_words, word) == cat_words.end()) rest.push_back(word);
  }
  return text::join(rest, " ");
}

}  // namespace

bool is_unrelated(std::string_view category, std::string_view niche_key, std::string_view company) {
  const std::string cat = fold_category(category);
  const Trades trades = niche_trades(niche_key);
  if (trades.empty()) return is_unrelated_basic(category, niche_key, company);
  if (cat.empty()) return false;
  if (cat_is_niche(niche_key, cat)) return false;

  const std::string name = text::collapse_spaces(ascii(company));
  const bool named = any_finds(trades, &Trade::name_re, name);

  if (UNRELATED_CATEGORIES.contains(cat) || cat.ends_with(" restaurant")) {
    return !named || NO_RESCUE.found_in(cat);
  }
  // Shops are judged before `category_re` is tried, because that pattern would accept "plumbing
  // supply store" through "plumb".
  if (SHOP_CAT.found_in(cat)) {
    if (any_finds(trades, &Trade::shop_ok_re, cat)) return false;
    if (SHOP_CAT.found_in(ascii(niche_key)) && shares_word(niche_key, cat)) return false;
    // The category's own words are taken out so that they cannot prove service work: "rooter
    // installation" under "installation supply store" leaves "rooter", which holds no service
    // word.
    const bool doer = named && SERVICE_NAME.found_in(rest_of_name(name, cat));
    return !doer || SUPPLY_NAME.found_in(name);
  }
  if (any_finds(trades, &Trade::category_re, cat) || shares_word(niche_key, cat)) return false;
  if (any_finds(trades, &Trade::generic_re, cat)) return false;
  return !named;
}

}  // namespace qm::labels
