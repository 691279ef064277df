// Reading a rendered place page: a script gathers the raw texts and labels that the selector
// table points at, and the functions here turn them into an Entry.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "engine/listing/entry.h"

namespace qm::listing {

// A function of the selector table that gives the raw fields of the place page as JSON, all but
// its reviews, which REVIEWS_SCRIPT gives and EntryFromPlacePage expects under "reviews". Rating,
// review count, status and categories come from the place's header alone.
extern const std::string_view PLACE_PAGE_SCRIPT;

// A function of the selector table that presses every review's "More" and gives the reviews on
// the page, whole, as JSON; a review's texts end where the owner's reply begins.
extern const std::string_view REVIEWS_SCRIPT;

// A function of {S: selector table, n: count} that scrolls the list of reviews and gives the
// number of reviews before the scroll, or -1 when there is no list to scroll.
extern const std::string_view SCROLL_REVIEWS_SCRIPT;

// A function of the selector table that gives what PLACE_PAGE_SCRIPT gives, with "settled" true
// when a detail row is drawn, and the reviews as REVIEWS_SCRIPT gives them under "reviews".
extern const std::string PLACE_AND_REVIEWS_SCRIPT;

// A function of {S, quiet} that is true once the place page has settled: a detail row is drawn,
// or the pane under its title has not changed for `quiet` milliseconds.
extern const std::string_view PLACE_SETTLED_SCRIPT;

// A function of {S, n} that is true once more than n reviews are shown.
extern const std::string_view MORE_REVIEWS_SCRIPT;

// The place of the raw fields. `link` is the link that led to the page: its identifiers win over
// those of the page's own address, so that a place keeps the identity it was found by.
Entry EntryFromPlacePage(const json::Value& raw, std::string_view link);

std::vector<Review> ReviewsFromPage(const json::Value& rawReviews);

// The target of a /url?q=<target> redirect, or the link as it is.
std::string UnwrapLink(std::string_view link);

// A visible text without icon glyphs and stray blanks.
std::string CleanText(std::string_view text);

}  // namespace qm::listing
