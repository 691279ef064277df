// The place record: what the engine knows of one business, with its CSV and JSON forms.
//
// The CSV form has 36 columns, named as the JSON keys, in a fixed order; lists of texts are
// joined by ", " and the other structured fields are written as JSON.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "common/json.h"
#include "trawl/job.h"

namespace qm::listing {

struct Image {
  std::string Title;
  std::string Image;
};

struct LinkSource {
  std::string Link;
  std::string Source;
};

struct Owner {
  std::string ID;
  std::string Name;
  std::string Link;
};

struct Address {
  std::string Borough;
  std::string Street;
  std::string City;
  std::string PostalCode;
  std::string State;
  std::string Country;
};

struct AboutOption {
  std::string Name;
  bool Enabled = false;
};

struct About {
  std::string ID;
  std::string Name;
  std::vector<AboutOption> Options;
};

struct Review {
  std::string Name;
  std::string ProfilePicture;
  int Rating = 0;
  std::string Description;
  std::vector<std::string> Images;
  std::string When;
};

class Entry final : public trawl::CsvRecord {
 public:
  std::string ID;  // the input id of the query line that found the place
  std::string Link;
  std::string Cid;
  std::string Title;
  std::vector<std::string> Categories;
  std::string Category;
  std::string Address;
  std::map<std::string, std::vector<std::string>> OpenHours;
  std::map<std::string, std::map<int, int>> PopularTimes;
  std::string WebSite;
  std::string Phone;
  std::string PlusCode;
  int ReviewCount = 0;
  double ReviewRating = 0;
  double Latitude = 0;
  double Longtitude = 0;
  std::string Status;
  std::string Description;
  std::string ReviewsLink;
  std::string Thumbnail;
  std::string Timezone;
  std::string PriceRange;
  std::string DataID;
  std::string StreetViewURL;
  std::string PlaceID;
  std::vector<listing::Image> Images;
  std::vector<LinkSource> Reservations;
  std::vector<LinkSource> OrderOnline;
  LinkSource Menu;
  listing::Owner Owner;
  listing::Address CompleteAddress;
  std::vector<std::string> CreditCardsAccepted;
  std::vector<listing::About> About;
  std::vector<Review> UserReviews;
  std::vector<Review> UserReviewsExtended;
  std::vector<std::string> Emails;

  // The 36 column names, the same for every entry.
  std::vector<std::string> CsvHeaders() const override;
  std::vector<std::string> CsvRow() const override;

  // The key "longitude" first, then every other field under its key, in column order.
  json::Object MarshalJSON() const;

  // What tells this place from others: its data id, else its cid, else its place id, else its
  // link, each with its kind; empty when it has none of them.
  std::string IdentityKey() const;

  // The key that the search knew the place by: LinkKey of Link (IdentityKey without a link). It
  // differs from IdentityKey when the place page gave identifiers that the link lacks.
  std::string FoundByKey() const;
};

// The columns of the CSV form.
const std::vector<std::string>& CsvColumns();

// Builds the key of IdentityKey from the four identifying values.
std::string IdentityKeyOf(std::string_view dataId, std::string_view cid, std::string_view placeId,
                          std::string_view link);

// The key of the place that a link leads to, from the identifiers that the link carries: what a
// search keys the place by before its page is read, and what the search waits for to be written.
std::string LinkKey(std::string_view link);

}  // namespace qm::listing
