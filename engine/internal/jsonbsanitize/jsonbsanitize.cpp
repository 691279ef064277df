/*
 * Strips NUL bytes from the texts of a place record in place, going through its plain fields,
 * lists, maps and nested records. The small overloads handle one kind of nested value each, and
 * they all come down to StripNUL. Map keys cannot be changed where they stand, so a map is rebuilt
 * and assigned back.
 */
#include "engine/internal/jsonbsanitize/jsonbsanitize.h"

#include <algorithm>

namespace qm::jsonbsanitize {
namespace {

void clean(std::vector<std::string>& texts) {
  for (std::string& text : texts) StripNUL(text);
}

// Moves the values out of `map`, so the caller must replace it with the result. Keys that differ
// only in NUL bytes become one, and the value of the last in map order stays: of "Mon" and
// "Mon\0", the second's.
template <class Value>
std::map<std::string, Value> cleanKeys(std::map<std::string, Value>& map) {
  std::map<std::string, Value> cleaned;
  for (auto& [key, value] : map) {
    std::string cleanKey = key;
    StripNUL(cleanKey);
    cleaned[cleanKey] = std::move(value);
  }
  return cleaned;
}

void clean(listing::LinkSource& link) {
  StripNUL(link.Link);
  StripNUL(link.Source);
}

void clean(listing::Review& review) {
  StripNUL(review.Name);
  StripNUL(review.ProfilePicture);
  StripNUL(review.Description);
  clean(review.Images);
  StripNUL(review.When);
}

}  // namespace

void StripNUL(std::string& text) {
  // Most texts hold no NUL, and this search leaves them unwritten.
  if (text.find('\0') == std::string::npos) return;
  text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
}

void StripNULFromEntry(listing::Entry* entry) {
  if (!entry) return;
  for (std::string* text :
       {&entry->ID, &entry->Link, &entry->Cid, &entry->Title, &entry->Category, &entry->Address,
        &entry->WebSite, &entry->Phone, &entry->PlusCode, &entry->Status, &entry->Description,
        &entry->ReviewsLink, &entry->Thumbnail, &entry->Timezone, &entry->PriceRange,
        &entry->DataID, &entry->StreetViewURL, &entry->PlaceID}) {
    StripNUL(*text);
  }
  clean(entry->Categories);
  clean(entry->CreditCardsAccepted);
  clean(entry->Emails);
  // The keys come first, as that builds a new map; the times are then cleaned inside it.
  if (!entry->OpenHours.empty()) {
    entry->OpenHours = cleanKeys(entry->OpenHours);
    for (auto& [day, times] : entry->OpenHours) clean(times);
  }
  // Only the keys are texts here; the values are maps of numbers.
  if (!entry->PopularTimes.empty()) entry->PopularTimes = cleanKeys(entry->PopularTimes);
  for (listing::Image& image : entry->Images) {
    StripNUL(image.Title);
    StripNUL(image.Image);
  }
  for (listing::LinkSource& link : entry->Reservations) clean(link);
  for (listing::LinkSource& link : entry->OrderOnline) clean(link);
  clean(entry->Menu);
  for (std::string* text : {&entry->Owner.ID, &entry->Owner.Name, &entry->Owner.Link,
                            &entry->CompleteAddress.Borough, &entry->CompleteAddress.Street,
                            &entry->CompleteAddress.City, &entry->CompleteAddress.PostalCode,
                            &entry->CompleteAddress.State, &entry->CompleteAddress.Country}) {
    StripNUL(*text);
  }
  for (listing::About& about : entry->About) {
    StripNUL(about.ID);
    StripNUL(about.Name);
    for (listing::AboutOption& option : about.Options) StripNUL(option.Name);
  }
  for (listing::Review& review : entry->UserReviews) clean(review);
  for (listing::Review& review : entry->UserReviewsExtended) clean(review);
}

}  // namespace qm::jsonbsanitize
