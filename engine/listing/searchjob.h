// The fast-mode search job: fetches the search page over HTTP, without a browser, and reads the
// places that it links to within the radius. A reply that it cannot recognise fails the attempt
// and is logged as a failure; it never counts as a search without places.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/deduper/deduper.h"
#include "engine/exiter/exiter.h"
#include "engine/listing/completion.h"
#include "engine/listing/entry.h"
#include "engine/listing/trackedjob.h"

namespace qm::listing {

struct GeoPoint {
  double Latitude = 0;
  double Longitude = 0;
};

class SearchJob final : public TrackedJob {
 public:
  std::string InputID;
  std::string MapsURL;
  GeoPoint Center;
  double RadiusMeters = 0;  // 0: no limit

  std::shared_ptr<deduper::Deduper> Deduper;
  std::shared_ptr<exiter::Exiter> ExitMonitor;
  std::shared_ptr<listing::CompletionTracker> CompletionTracker;

  bool CheckResponse(const trawl::Response& response) const override;

 protected:
  trawl::Response browse(const Context& context, trawl::BrowserPage& page) override;
  trawl::ProcessResult process(const Context& context, trawl::Response& response) override;
  void gaveUp() override;
};

struct SearchJobSettings {
  std::string ID;  // empty: a fresh random one
  std::string InputID;
  std::string Query;
  std::string MapsURL;
  std::string LangCode = "en";
  GeoPoint Center;
  int Zoom = 15;
  double RadiusMeters = 10000;
};

std::shared_ptr<SearchJob> NewSearchJob(const SearchJobSettings& settings);

// The places that a fetched search page links to, each once, within `radiusMeters` of `center`
// (no limit when 0). Throws std::runtime_error when the reply is no search page.
std::vector<Entry> PlacesOfSearchReply(std::string_view body, const std::string& mapsURL,
                                       GeoPoint center, double radiusMeters);

// The great-circle distance.
double DistanceMeters(GeoPoint a, GeoPoint b);

}  // namespace qm::listing
