// Comparing a niche key (the user's niche in lower case, single blanks) with a lead's category and
// company name. Pure functions of their arguments and the tables: any thread may call them, and no
// text makes them fail. An absent value is the empty text. They clean a category or a company
// name themselves, so callers pass them as stored.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/server/labels/tables.h"

namespace qm::labels {

// `text` in lower case, decomposed (NFKD) and without every character outside ASCII: accents
// leave their base letters and ligatures split, while letters without an ASCII decomposition
// (ß, œ) disappear.
std::string ascii(std::string_view text);

// The maximal runs of the letters a to z in `text`, in order.
std::vector<std::string_view> letter_words(std::string_view text);

// A word longer than 5 characters without the longest of the endings ings, ing, ers, er, ors, or,
// ions, ion, ists, ist, ians, ian, es and s that it has; a shorter word as it is.
std::string_view stem(std::string_view word);

// A category as the trade rules read it: `ascii`, white space collapsed, and a parenthesised tail
// cut off with the blanks before it ("plumber (residential)" is "plumber").
std::string fold_category(std::string_view category);

// Whether the company name contains, anywhere, the stem of a niche word of 4 letters or more.
bool name_fits_niche(std::string_view company, std::string_view niche_key);

// Whether the niche and the category share a word (up to a plural s), a prefix of four letters,
// or a group of related words.
bool niche_matches_category(std::string_view niche_key, std::string_view category);

// The relevance test of a niche that belongs to no trade; true: unrelated. Only a listed
// unrelated category can be unrelated, and then only when it matches none of the niche's words
// (nor, for an office category, when the company name fits the niche).
bool is_unrelated_basic(std::string_view category, std::string_view niche_key,
                        std::string_view company = {});

// Whether a niche word of 4 letters or more and a category word, filler words aside, share a stem.
bool shares_word(std::string_view niche_key, std::string_view category);

// Whether every meaningful word of the category is a word of the niche, up to its stem; false
// for a category of filler words only. "store" and "supplier" are meaningful here.
bool cat_is_niche(std::string_view niche_key, std::string_view category);

// The trades to which the niche belongs, in the order of TRADES; often none, sometimes several.
std::vector<const Trade*> niche_trades(std::string_view niche_key);

}  // namespace qm::labels
