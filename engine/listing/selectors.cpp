#include "engine/listing/selectors.h"

namespace qm::listing {

json::Object SelectorsForPages() {
  const Selectors& s = SELECTORS;
  return json::Object{{"searchPath", s.SearchPath},
                      {"placePath", s.PlacePath},
                      {"sorryPath", s.SorryPath},
                      {"feed", s.Feed},
                      {"feedLink", s.FeedLink},
                      {"main", s.Main},
                      {"endOfList", s.EndOfList},
                      {"noResults", s.NoResultsPattern},
                      {"consentControls", s.ConsentControls},
                      {"consentText", s.ConsentText},
                      {"title", s.Title},
                      {"headerEnd", s.HeaderEnd},
                      {"detailRows", s.DetailRows},
                      {"category", s.Category},
                      {"stars", s.Stars},
                      {"labelled", s.Labelled},
                      {"reviewCount", s.ReviewCountPattern},
                      {"address", s.Address},
                      {"phone", s.Phone},
                      {"plusCode", s.PlusCode},
                      {"website", s.Website},
                      {"menu", s.Menu},
                      {"actions", s.Actions},
                      {"status", s.StatusPattern},
                      {"hoursRows", s.HoursRows},
                      {"weekday", s.WeekdayPattern},
                      {"price", s.Price},
                      {"thumbnail", s.Thumbnail},
                      {"review", s.Review},
                      {"reviewStars", s.ReviewStars},
                      {"reviewsTab", s.ReviewsTab},
                      {"reviewButtons", s.ReviewButtons},
                      {"reviewMore", s.ReviewMore},
                      {"reviewMoreText", s.ReviewMoreText},
                      {"ownerReply", s.OwnerReplyText}};
}

}  // namespace qm::listing
