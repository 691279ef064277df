// The Maps search job: loads the search page of one query, scrolls its feed of results up to
// MaxDepth times, and makes a PlaceJob for each place that no other search of the run found.
//
// A page that refuses (429, 5xx, the robot check) or shows nothing in time fails the attempt,
// which the loop retries with back-off; such a search never counts as finished.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/deduper/deduper.h"
#include "engine/exiter/exiter.h"
#include "engine/listing/browse.h"
#include "engine/listing/completion.h"
#include "engine/listing/trackedjob.h"

namespace qm::listing {

class GmapJob final : public TrackedJob {
 public:
  std::string Query;
  std::string InputID;  // the query line's id, carried to every place; may be empty
  std::string MapsURL;  // the site, without a final "/"
  int MaxDepth = 10;
  std::string LangCode = "en";
  bool ExtractEmail = false;
  bool ExtractExtraReviews = false;
  bool WriterManagedCompletion = false;

  // Absent when the run has none.
  std::shared_ptr<deduper::Deduper> Deduper;
  std::shared_ptr<exiter::Exiter> ExitMonitor;
  std::shared_ptr<listing::CompletionTracker> CompletionTracker;

 protected:
  trawl::Response browse(const Context& context, trawl::BrowserPage& page) override;
  trawl::ProcessResult process(const Context& context, trawl::Response& response) override;
  void gaveUp() override;

 private:
  std::vector<std::string> links_;
};

struct GmapJobSettings {
  std::string ID;  // empty: a fresh random one
  std::string InputID;
  std::string Query;
  std::string MapsURL;
  std::string LangCode = "en";
  int MaxDepth = 10;
  bool ExtractEmail = false;
  bool ExtractExtraReviews = false;
  std::string GeoCoordinates;  // "latitude,longitude", or empty
  int Zoom = 15;
};

std::shared_ptr<GmapJob> NewGmapJob(const GmapJobSettings& settings);

// The search page's address: <maps>/maps/search/<query>[/@<lat>,<lon>,<zoom>z]?hl=<lang>.
std::string SearchURL(const std::string& mapsURL, const std::string& query,
                      const std::string& geoCoordinates, int zoom, const std::string& langCode);

}  // namespace qm::listing
