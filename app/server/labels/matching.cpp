#include "app/server/labels/matching.h"

#include <algorithm>
#include <initializer_list>

#include "common/utf8.h"

namespace qm::labels {
namespace {

// A text's end that is a match of `ending$` starts as early as possible, so it is the longest.
std::string_view without_longest_ending(std::string_view word,
                                        std::initializer_list<std::string_view> longest_first) {
  for (const std::string_view ending : longest_first) {
    if (word.ends_with(ending)) return word.substr(0, word.size() - ending.size());
  }
  return word;
}

// A closing parenthesis at the end, and everything from the first opening one before it.
std::string without_tail(std::string_view text) {
  static const Regex TAIL(R"(\s*\(.*?\)\s*$)");
  return TAIL.replace_first(text, "");
}

template <class Keep, class Map>
text::Set word_set(std::string_view text, Keep keep, Map map) {
  text::Set set;
  for (const std::string_view word : letter_words(text)) {
    if (keep(word)) set.emplace(map(word));
  }
  return set;
}

bool meets(const text::Set& a, const text::Set& b) {
  if (a.size() > b.size()) return meets(b, a);
  return std::ranges::any_of(a, [&](const std::string& x) { return b.contains(x); });
}

const auto ANY = [](std::string_view) { return true; };
const auto SAME = [](std::string_view word) { return word; };
const auto HEAD = [](std::string_view word) { return word.substr(0, 4); };
const auto STEM = [](std::string_view word) { return stem(word); };

}  // namespace

std::string ascii(std::string_view text) {
  std::string lowered = text::lower(text);
  if (utf8::is_ascii(lowered)) return lowered;
  std::string out;
  for (const char c : text::nfkd(lowered)) {
    if (static_cast<unsigned char>(c) < 0x80) out.push_back(c);
  }
  return out;
}

std::vector<std::string_view> letter_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] >= 'a' && text[i] <= 'z') continue;
    if (i > start) words.push_back(text.substr(start, i - start));
    start = i + 1;
  }
  return words;
}

std::string_view stem(std::string_view word) {
  if (utf8::length(word) <= 5) return word;
  return without_longest_ending(word, {"ings", "ions", "ists", "ians", "ers", "ors", "ing", "ion",
                                       "ist", "ian", "er", "or", "es", "s"});
}

std::string fold_category(std::string_view category) {
  return without_tail(text::collapse_spaces(ascii(category)));
}

bool name_fits_niche(std::string_view company, std::string_view niche_key) {
  const std::string name = text::collapse_spaces(text::lower(company));
  const std::string niche = text::lower(niche_key);
  return std::ranges::any_of(letter_words(niche), [&](std::string_view word) {
    if (word.size() < 4) return false;
    const std::string_view root =
        without_longest_ending(word, {"ists", "ers", "ing", "ors", "ist", "er", "or", "s"});
    return root.size() >= 4 && text::contains(name, root);
  });
}

bool niche_matches_category(std::string_view niche_key, std::string_view category) {
  const std::string niche = ascii(niche_key);
  const std::string cat = ascii(category);
  const auto at_least = [](std::size_t n) {
    return [n](std::string_view w) { return w.size() >= n; };
  };
  const auto singular = [](std::string_view w) {
    return w.ends_with('s') ? w.substr(0, w.size() - 1) : w;
  };

  if (meets(word_set(niche, at_least(3), singular), word_set(cat, ANY, singular))) return true;
  if (meets(word_set(niche, at_least(4), HEAD), word_set(cat, at_least(4), HEAD))) return true;
  const text::Set niche_heads = word_set(niche, at_least(3), HEAD);
  const text::Set cat_heads = word_set(cat, ANY, HEAD);
  return std::ranges::any_of(REL, [&](const text::Set& group) {
    return meets(niche_heads, group) && meets(cat_heads, group);
  });
}

bool is_unrelated_basic(std::string_view category, std::string_view niche_key,
                        std::string_view company) {
  const std::string cat = without_tail(text::collapse_spaces(text::lower(category)));
  if (cat.empty()) return false;
  if (!UNRELATED_CATEGORIES.contains(cat) && !cat.ends_with(" restaurant")) return false;
  if (OFFICE_CATEGORIES.contains(cat) && name_fits_niche(company, niche_key)) return false;
  return !niche_matches_category(niche_key, cat);
}

bool shares_word(std::string_view niche_key, std::string_view category) {
  const auto meaningful = [](std::string_view w) { return !STOP.contains(w); };
  const auto long_meaningful = [&](std::string_view w) { return w.size() >= 4 && meaningful(w); };
  return meets(word_set(ascii(niche_key), long_meaningful, STEM),
               word_set(ascii(category), meaningful, STEM));
}

bool cat_is_niche(std::string_view niche_key, std::string_view category) {
  const auto meaningful = [](std::string_view w) {
    return w.size() >= 3 && (w == "store" || w == "supplier" || !STOP.contains(w));
  };
  const text::Set cat = word_set(ascii(category), meaningful, STEM);
  if (cat.empty()) return false;
  const text::Set niche = word_set(ascii(niche_key), ANY, STEM);
  return std::ranges::all_of(cat, [&](const std::string& w) { return niche.contains(w); });
}

std::vector<const Trade*> niche_trades(std::string_view niche_key) {
  const std::string niche = ascii(niche_key);
  std::vector<const Trade*> trades;
  for (const Trade& trade : TRADES) {
    if (trade.niche_re.found_in(niche)) trades.push_back(&trade);
  }
  return trades;
}

}  // namespace qm::labels
