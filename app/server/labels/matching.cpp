/*
 * Decides how well a category or a company name fits a niche by comparing words cut down to a
 * common form. Most tests fold both texts with `ascii`, split them with `letter_words`, shorten
 * the words to a stem, a singular or a four-letter head in `word_set`, and look for common members
 * of the sorted sets. Those sets are views, so each caller keeps its folded strings in locals for
 * as long as it compares. `niche_trades` instead runs the trades' patterns over the folded niche
 * and keeps its last answer for each thread.
 */
#include "app/server/labels/matching.h"

#include <algorithm>
#include <initializer_list>
#include <optional>

#include "common/utf8.h"

namespace qm::labels {
namespace {

// A text's end that is a match of `ending$` starts as early as possible, so it is the longest.
std::string_view without_longest_ending(std::string_view word,
                                        std::initializer_list<std::string_view> longest_first) {
  // The first hit returns, so the list order matters: "dentists" loses "ists" and gives "dent",
  // whereas trying "s" first would give "dentist".
  for (const std::string_view ending : longest_first) {
    if (word.ends_with(ending)) return word.substr(0, word.size() - ending.size());
  }
  return word;
}

// A closing parenthesis at the end, and everything from the first opening one before it.
std::string without_tail(std::string_view text) {
  // The `$` makes the lazy part stretch to the last parenthesis: "plumber (a) (b)" becomes
  // "plumber", and "(closed)" becomes empty. A parenthesis followed by more words stays.
  static const Regex TAIL(R"(\s*\(.*?\)\s*$)");
  return TAIL.replace_first(text, "");
}

// A set of words as a sorted list of views into the text they came from, which must outlive it.
// These sets are small and made once a lead, so they are kept off the heap's node allocations.
using Words = std::vector<std::string_view>;

// `keep` sees the whole word, before `map` shortens it. Sorting comes first because `unique` drops
// only neighbours that are equal, and `meets` and `includes` rely on the order.
template <class Keep, class Map>
Words word_set(std::string_view text, Keep keep, Map map) {
  Words set;
  for (const std::string_view word : letter_words(text)) {
    if (keep(word)) set.push_back(map(word));
  }
  std::ranges::sort(set);
  set.erase(std::ranges::unique(set).begin(), set.end());
  return set;
}

// Walks both lists once, advancing the side with the smaller word; an unsorted list would make it
// miss matches.
bool meets(const Words& a, const Words& b) {
  auto x = a.begin();
  auto y = b.begin();
  while (x != a.end() && y != b.end()) {
    if (*x == *y) return true;
    *x < *y ? ++x : ++y;
  }
  return false;
}

bool meets(const Words& words, const text::Set& group) {
  return std::ranges::any_of(words, [&](std::string_view w) { return group.contains(w); });
}

const auto ANY = [](std::string_view) { return true; };
// `substr` stops at the end of the word, so one of fewer than four letters stays whole.
const auto HEAD = [](std::string_view word) { return word.substr(0, 4); };
const auto STEM = [](std::string_view word) { return stem(word); };
const auto SINGULAR = [](std::string_view word) {
  return word.ends_with('s') ? word.substr(0, word.size() - 1) : word;
};

constexpr auto at_least(std::size_t letters) {
  return [letters](std::string_view word) { return word.size() >= letters; };
}

}  // namespace

std::string ascii(std::string_view text) {
  std::string lowered = text::lower(text);
  if (utf8::is_ascii(lowered)) return lowered;
  std::string out;
  for (const char c : text::nfkd(lowered)) {
    // In UTF-8 every byte of a character outside ASCII is 0x80 or above, so dropping bytes drops
    // whole characters. The cast matters where `char` is signed: such bytes would be negative and
    // pass the test.
    if (static_cast<unsigned char>(c) < 0x80) out.push_back(c);
  }
  return out;
}

std::vector<std::string_view> letter_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  // Runs one step past the end so that a word reaching the end is added too. Anything but a to z
  // separates, capitals included, so callers lower the text first; "joe's" gives "joe" and "s".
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
    // This list of endings is not the one in `stem`, and the root must keep four letters:
    // "plumber" gives "plumb", found in "joe's plumbing", while "movers" gives "mov" and is passed
    // over.
    const std::string_view root =
        without_longest_ending(word, {"ists", "ers", "ing", "ors", "ist", "er", "or", "s"});
    return root.size() >= 4 && text::contains(name, root);
  });
}

bool niche_matches_category(std::string_view niche_key, std::string_view category) {
  const std::string niche = ascii(niche_key);
  const std::string cat = ascii(category);
  if (meets(word_set(niche, at_least(3), SINGULAR), word_set(cat, ANY, SINGULAR))) return true;
  if (meets(word_set(niche, at_least(4), HEAD), word_set(cat, at_least(4), HEAD))) return true;
  // Both sides are cut to four letters before the groups are searched, so an entry of `REL` longer
  // than that could not match.
  const Words niche_heads = word_set(niche, at_least(3), HEAD);
  const Words cat_heads = word_set(cat, ANY, HEAD);
  return std::ranges::any_of(REL, [&](const text::Set& group) {
    return meets(niche_heads, group) && meets(cat_heads, group);
  });
}

bool is_unrelated_basic(std::string_view category, std::string_view niche_key,
                        std::string_view company) {
  const std::string cat = without_tail(text::collapse_spaces(text::lower(category)));
  if (cat.empty()) return false;
  // The blank before "restaurant" catches "pizza restaurant" but not the bare word, which has to
  // be in the table.
  if (!UNRELATED_CATEGORIES.contains(cat) && !cat.ends_with(" restaurant")) return false;
  if (OFFICE_CATEGORIES.contains(cat) && name_fits_niche(company, niche_key)) return false;
  return !niche_matches_category(niche_key, cat);
}

bool shares_word(std::string_view niche_key, std::string_view category) {
  const auto meaningful = [](std::string_view w) { return !STOP.contains(w); };
  const auto long_meaningful = [&](std::string_view w) { return w.size() >= 4 && meaningful(w); };
  const std::string niche = ascii(niche_key);
  const std::string cat = ascii(category);
  // Fillers are tested before stemming, so `STOP` has to hold words in their full form. "movers"
  // and "moving" meet at "mov"; "mover", with five letters, is not cut and misses them.
  return meets(word_set(niche, long_meaningful, STEM), word_set(cat, meaningful, STEM));
}

bool cat_is_niche(std::string_view niche_key, std::string_view category) {
  const auto meaningful = [](std::string_view w) {
    return w.size() >= 3 && (w == "store" || w == "supplier" || !STOP.contains(w));
  };
  const std::string cat = ascii(category);
  const Words cat_words = word_set(cat, meaningful, STEM);
  // `includes` is true for an empty set, so without this line a category of fillers would count as
  // any niche.
  if (cat_words.empty()) return false;
  const std::string niche = ascii(niche_key);
  const Words niche_words = word_set(niche, ANY, STEM);
  return std::ranges::includes(niche_words, cat_words);
}

std::vector<const Trade*> niche_trades(std::string_view niche_key) {
  // Callers ask about one niche for each lead of a job in turn, so each thread keeps its last
  // answer.
  thread_local std::optional<std::string> last_key;
  thread_local std::vector<const Trade*> last_trades;
  if (last_key == niche_key) return last_trades;

  const std::string niche = ascii(niche_key);
  std::vector<const Trade*> trades;
  for (const Trade& trade : TRADES) {
    if (trade.niche_re.found_in(niche)) trades.push_back(&trade);
  }
  // Cleared before the list is replaced: if the copy throws, the next call finds no key and works
  // the answer out again instead of pairing the old key with a broken list.
  last_key.reset();
  last_trades = trades;
  last_key = niche_key;
  return trades;
}

}  // namespace qm::labels
