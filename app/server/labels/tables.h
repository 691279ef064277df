// The fixed data on which the relevance of a business to a niche rests. Every table is built once,
// before main, and is read-only afterwards, so any number of threads may read it without a lock.
// Texts are lower case, and every pattern is written for lower-case text and compiled without
// flags (case-sensitive, `.` stops at a line break). The tables must not be read by the
// initialiser of another static object.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "common/regex.h"
#include "common/text.h"

namespace qm::labels {

// Maps categories that never belong to a trade niche. Looked up whole, never in part.
extern const text::Set UNRELATED_CATEGORIES;

// Unrelated categories of offices, under which a company whose name fits the niche still counts.
extern const text::Set OFFICE_CATEGORIES;

// One set for each group of related words: the first four characters of each of the group's
// words, or the whole word when it is shorter.
extern const std::vector<text::Set> REL;

// A category that names a store, shop, supplier or the like.
extern const Regex SHOP_CAT;

// A company name of a supplier, distributor, depot or merchant.
extern const Regex SUPPLY_NAME;

// A company name of a firm that does the work itself.
extern const Regex SERVICE_NAME;

// Categories under which a company name that fits the niche keeps no lead: food and drink,
// lodging, worship, schooling, health care, banking, law, hair and beauty, motor vehicles,
// utilities, Christmas trees, fitness and plain swimming pools.
extern const Regex NO_RESCUE;

// Filler words, which word matching ignores.
extern const text::Set STOP;

// One home-service trade.
struct Trade {
  std::string_view trade;
  Regex niche_re;     // searched in the folded niche key: the niche belongs to the trade
  Regex category_re;  // searched in a cleaned category: one of the trade's own
  Regex name_re;      // searched in a company name: the company names the trade's work
  std::optional<Regex> shop_ok_re;  // shop or supplier categories that still count
  std::optional<Regex> generic_re;  // generic builder categories that count, anchored
};

// The 34 trades, in a fixed order.
extern const std::vector<Trade> TRADES;

// The share of a niche's leads that its own labels must reach for the niche to have a core.
inline constexpr double LABEL_CORE_SHARE = 0.05;

}  // namespace qm::labels
