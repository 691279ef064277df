// Everything that the engine expects of the Maps pages, in one table: a change of the site is a
// change of this file. The pages are read as rendered, by roles, labels and texts, never by
// generated class names. The page scripts take the table as their argument.
#pragma once

#include <string_view>

#include "common/json.h"

namespace qm::listing {

struct Selectors {
  // Addresses
  std::string_view SearchPath = "/maps/search/";
  std::string_view PlacePath = "/maps/place/";
  std::string_view SorryPath = "/sorry/";

  // The search page
  std::string_view Feed = "[role=feed]";
  std::string_view FeedLink = "a[href*=\"/maps/place/\"]";
  std::string_view Main = "[role=main]";
  std::string_view EndOfList = "You've reached the end of the list.";
  std::string_view NoResultsPattern = "can['\u2019]t find";
  // A control is known by its label, its value or its text, whichever it has.
  std::string_view ConsentControls = "button, input[type=submit]";
  std::string_view ConsentText = "Reject all";

  // The place page, inside Main
  std::string_view Title = "h1";
  // The place's header runs from its title to the first of these; rating, review count, status
  // and categories are read there only, never from the cards of other places in the same pane.
  std::string_view HeaderEnd = "[role=tablist], [data-item-id], [data-review-id]";
  // The page has settled once any of its detail rows is drawn.
  std::string_view DetailRows = "[data-item-id]";
  std::string_view Category = "button[jsaction*=category]";
  std::string_view Stars = "[role=img][aria-label*=star]";
  std::string_view Labelled = "[aria-label]";
  std::string_view ReviewCountPattern = "^\\s*[0-9][0-9.,]*\\s+reviews?\\s*$";
  std::string_view Address = "[data-item-id=address]";
  std::string_view Phone = "[data-item-id^=\"phone:tel:\"]";
  std::string_view PlusCode = "[data-item-id=oloc]";
  std::string_view Website = "a[data-item-id=authority]";
  std::string_view Menu = "a[data-item-id=menu]";
  std::string_view Actions = "a[data-item-id^=action]";
  std::string_view StatusPattern = "^(Permanently closed|Temporarily closed)$";
  std::string_view HoursRows = "table tr";
  std::string_view WeekdayPattern = "^(Monday|Tuesday|Wednesday|Thursday|Friday|Saturday|Sunday)";
  std::string_view Price = "[aria-label^=\"Price: \"]";
  std::string_view PricePrefix = "Price: ";
  std::string_view Thumbnail = "button[aria-label^=\"Photo of\"] img";
  std::string_view Review = "div[data-review-id]";
  std::string_view ReviewStars = "[role=img]";
  std::string_view ReviewWhenPattern =
      "\\b(ago|yesterday|today|(a|an|[0-9]+) (minute|hour|day|week|month|year)s?)\\b";
  std::string_view ReviewsTab = "[role=tab][aria-label^=\"Reviews\"]";
  // A long review shows its start and a button that shows the rest.
  std::string_view ReviewButtons = "button";
  std::string_view ReviewMore = "button[aria-label=\"See more\"]";
  std::string_view ReviewMoreText = "More";
  // What follows this text in a review is the owner's reply.
  std::string_view OwnerReplyText = "Response from the owner";
  std::string_view OrderPattern = "order";

  // The address of a redirect that wraps a link: /url?q=<target>
  std::string_view WrappedLinkPath = "/url";
  std::string_view WrappedLinkParameter = "q";
};

inline constexpr Selectors SELECTORS{};

// The table as the page scripts receive it.
json::Object SelectorsForPages();

}  // namespace qm::listing
