/*
 * Turns a place record into a CSV row and a JSON object, and derives the keys by which places are
 * told apart. The toJSON overloads build the nested values for both outputs: the row writes them
 * as compact JSON text inside a cell, the object takes them as they are. Keys come from one order
 * of preference, applied either to the record's own identifiers or to those parsed from its link.
 */
#include "engine/listing/entry.h"

#include <fmt/core.h>

#include "common/text.h"
#include "engine/listing/placelink.h"

namespace qm::listing {
namespace {

json::Value toJSON(const std::vector<std::string>& texts) { return json::array_of(texts); }

// Used alone for the menu and through the list overload for reservations and orders. Both keys are
// written even when their texts are empty.
json::Value toJSON(const LinkSource& link) {
  return json::Object{{"link", link.Link}, {"source", link.Source}};
}

json::Value toJSON(const std::vector<LinkSource>& links) {
  json::Array array;
  for (const LinkSource& link : links) array.push_back(toJSON(link));
  return array;
}

json::Value toJSON(const std::vector<Image>& images) {
  json::Array array;
  for (const Image& image : images) {
    array.push_back(json::Object{{"title", image.Title}, {"image", image.Image}});
  }
  return array;
}

json::Value toJSON(const Owner& owner) {
  return json::Object{{"id", owner.ID}, {"name", owner.Name}, {"link", owner.Link}};
}

json::Value toJSON(const Address& address) {
  return json::Object{{"borough", address.Borough}, {"street", address.Street},
                      {"city", address.City},       {"postal_code", address.PostalCode},
                      {"state", address.State},     {"country", address.Country}};
}

json::Value toJSON(const std::vector<About>& sections) {
  json::Array array;
  for (const About& section : sections) {
    json::Array options;
    for (const AboutOption& option : section.Options) {
      options.push_back(json::Object{{"name", option.Name}, {"enabled", option.Enabled}});
    }
    array.push_back(json::Object{{"id", section.ID}, {"name", section.Name}, {"options", options}});
  }
  return array;
}

// These keys are capitalised, unlike those of the other nested records. JSON keys are
// case-sensitive, so whoever reads the reviews must use this spelling.
json::Value toJSON(const std::vector<Review>& reviews) {
  json::Array array;
  for (const Review& review : reviews) {
    array.push_back(json::Object{{"Name", review.Name},
                                 {"ProfilePicture", review.ProfilePicture},
                                 {"Rating", review.Rating},
                                 {"Description", review.Description},
                                 {"Images", json::array_of(review.Images)},
                                 {"When", review.When}});
  }
  return array;
}

// The days come in the map's order, which is alphabetical and not that of the week: "Friday"
// before "Monday".
json::Value toJSON(const std::map<std::string, std::vector<std::string>>& hours) {
  json::Object object;
  for (const auto& [day, times] : hours) object[day] = json::array_of(times);
  return object;
}

json::Value toJSON(const std::map<std::string, std::map<int, int>>& popular) {
  json::Object object;
  for (const auto& [day, hours] : popular) {
    json::Object byHour;
    // JSON keys must be texts, so hour 9 with value 40 becomes "9": 40.
    for (const auto& [hour, value] : hours) byHour[std::to_string(hour)] = value;
    object[day] = std::move(byHour);
  }
  return object;
}

// Gives the shortest text that reads back as the same double, in any locale. std::to_string would
// keep six decimals and turn 51.50735091 into 51.507351.
std::string number(double value) { return fmt::format("{}", value); }

// An empty list gives "[]" and an empty map "{}", so these cells are never blank. The text holds
// quotes and commas, which the CSV writer has to quote.
std::string structured(const json::Value& value) { return json::write(value, json::COMPACT); }

}  // namespace

// The names match the values of CsvRow by position alone, so a column must be added, moved or
// removed in both at the same place. The list is built once, at the first call, and shared by
// reference.
const std::vector<std::string>& CsvColumns() {
  static const std::vector<std::string> columns = {"input_id",
                                                   "link",
                                                   "title",
                                                   "cid",
                                                   "categories",
                                                   "category",
                                                   "address",
                                                   "open_hours",
                                                   "popular_times",
                                                   "website",
                                                   "phone",
                                                   "plus_code",
                                                   "review_count",
                                                   "review_rating",
                                                   "latitude",
                                                   "longitude",
                                                   "status",
                                                   "description",
                                                   "reviews_link",
                                                   "thumbnail",
                                                   "timezone",
                                                   "price_range",
                                                   "data_id",
                                                   "street_view_url",
                                                   "place_id",
                                                   "images",
                                                   "reservations",
                                                   "order_online",
                                                   "menu",
                                                   "owner",
                                                   "complete_address",
                                                   "credit_cards_accepted",
                                                   "about",
                                                   "user_reviews",
                                                   "user_reviews_extended",
                                                   "emails"};
  return columns;
}

std::vector<std::string> Entry::CsvHeaders() const { return CsvColumns(); }

// Follows the order of CsvColumns, 36 cells in all. Lists of plain texts are joined, so "Cafe" and
// "Bakery" give "Cafe, Bakery"; the other lists, the maps and the nested records become JSON text.
std::vector<std::string> Entry::CsvRow() const {
  return {ID,
          Link,
          Title,
          Cid,
          text::join(Categories, ", "),
          Category,
          Address,
          structured(toJSON(OpenHours)),
          structured(toJSON(PopularTimes)),
          WebSite,
          Phone,
          PlusCode,
          std::to_string(ReviewCount),
          number(ReviewRating),
          number(Latitude),
          number(Longtitude),
          Status,
          Description,
          ReviewsLink,
          Thumbnail,
          Timezone,
          PriceRange,
          DataID,
          StreetViewURL,
          PlaceID,
          structured(toJSON(Images)),
          structured(toJSON(Reservations)),
          structured(toJSON(OrderOnline)),
          structured(toJSON(Menu)),
          structured(toJSON(Owner)),
          structured(toJSON(CompleteAddress)),
          text::join(CreditCardsAccepted, ", "),
          structured(toJSON(About)),
          structured(toJSON(UserReviews)),
          structured(toJSON(UserReviewsExtended)),
          text::join(Emails, ", ")};
}

// Uses the same 36 names as the CSV columns, so a new field belongs in both outputs. Numbers stay
// numbers here, and lists of plain texts stay arrays where the row joins them.
json::Object Entry::MarshalJSON() const {
  return json::Object{{"longitude", Longtitude},
                      {"input_id", ID},
                      {"link", Link},
                      {"title", Title},
                      {"cid", Cid},
                      {"categories", toJSON(Categories)},
                      {"category", Category},
                      {"address", Address},
                      {"open_hours", toJSON(OpenHours)},
                      {"popular_times", toJSON(PopularTimes)},
                      {"website", WebSite},
                      {"phone", Phone},
                      {"plus_code", PlusCode},
                      {"review_count", ReviewCount},
                      {"review_rating", ReviewRating},
                      {"latitude", Latitude},
                      {"status", Status},
                      {"description", Description},
                      {"reviews_link", ReviewsLink},
                      {"thumbnail", Thumbnail},
                      {"timezone", Timezone},
                      {"price_range", PriceRange},
                      {"data_id", DataID},
                      {"street_view_url", StreetViewURL},
                      {"place_id", PlaceID},
                      {"images", toJSON(Images)},
                      {"reservations", toJSON(Reservations)},
                      {"order_online", toJSON(OrderOnline)},
                      {"menu", toJSON(Menu)},
                      {"owner", toJSON(Owner)},
                      {"complete_address", toJSON(CompleteAddress)},
                      {"credit_cards_accepted", toJSON(CreditCardsAccepted)},
                      {"about", toJSON(About)},
                      {"user_reviews", toJSON(UserReviews)},
                      {"user_reviews_extended", toJSON(UserReviewsExtended)},
                      {"emails", toJSON(Emails)}};
}

// The first identifier that is not empty decides, and the rest are ignored. The prefix keeps the
// kinds apart: a cid of "12" gives "cid:12" and a place id of "12" gives "place:12". With nothing
// to go by the key is empty, which is the same for every such record and so identifies none.
std::string IdentityKeyOf(std::string_view dataId, std::string_view cid, std::string_view placeId,
                          std::string_view link) {
  if (!dataId.empty()) return fmt::format("data:{}", dataId);
  if (!cid.empty()) return fmt::format("cid:{}", cid);
  if (!placeId.empty()) return fmt::format("place:{}", placeId);
  if (!link.empty()) return fmt::format("link:{}", link);
  return {};
}

std::string Entry::IdentityKey() const { return IdentityKeyOf(DataID, Cid, PlaceID, Link); }

// Links that are spelled differently but carry the same preferred identifier get the same key. A
// link in which no identifier is found stands for itself, as "link:" and its full text.
std::string LinkKey(std::string_view link) {
  const PlaceLink place = ParsePlaceLink(link);
  return IdentityKeyOf(place.DataID, place.Cid, place.PlaceID, link);
}

// The link goes first even when the record has identifiers of its own, because searches report
// their places by LinkKey. If the link carries only a cid and the record also has a data id,
// IdentityKey gives "data:..." but this gives "cid:...", the key that the search reported.
std::string Entry::FoundByKey() const { return Link.empty() ? IdentityKey() : LinkKey(Link); }

}  // namespace qm::listing
