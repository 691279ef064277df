#include "engine/listing/searchjob.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

#include <fmt/core.h>

#include "common/regex.h"
#include "common/text.h"
#include "common/uuid.h"
#include "engine/listing/gmapjob.h"
#include "engine/listing/placelink.h"
#include "engine/listing/selectors.h"

namespace qm::listing {
namespace {

const Regex LINK(R"((?:https?://[A-Za-z0-9.:\[\]-]+)?/maps/place/[^"'\s<>\\]+)");
const Regex NO_RESULTS{"(?i)" + std::string(SELECTORS.NoResultsPattern)};

std::string absolute(std::string_view link, const std::string& mapsURL) {
  if (link.starts_with("http://") || link.starts_with("https://")) return std::string(link);
  return mapsURL + std::string(link);
}

}  // namespace

double DistanceMeters(GeoPoint a, GeoPoint b) {
  constexpr double EARTH_RADIUS = 6'371'000;
  constexpr double RADIANS = std::numbers::pi / 180;
  const double dLat = (b.Latitude - a.Latitude) * RADIANS;
  const double dLon = (b.Longitude - a.Longitude) * RADIANS;
  const double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
                   std::cos(a.Latitude * RADIANS) * std::cos(b.Latitude * RADIANS) *
                       std::sin(dLon / 2) * std::sin(dLon / 2);
  return 2 * EARTH_RADIUS * std::asin(std::min(1.0, std::sqrt(h)));
}

std::vector<Entry> PlacesOfSearchReply(std::string_view body, const std::string& mapsURL,
                                       GeoPoint center, double radiusMeters) {
  // Links inside scripts come with their slashes and some characters escaped.
  std::string text = text::replace_all(body, "\\/", "/");
  text = text::replace_all(text, "\\u003d", "=");
  text = text::replace_all(text, "\\u0026", "&");
  std::vector<Entry> places;
  text::Set seen;
  bool linked = false;
  LINK.for_each(text, [&](const Match& match) {
    linked = true;
    const std::string link = absolute(match[0], mapsURL);
    const PlaceLink place = ParsePlaceLink(link);
    if (radiusMeters > 0) {
      if (!place.Latitude || !place.Longitude) return;
      if (DistanceMeters(center, {*place.Latitude, *place.Longitude}) > radiusMeters) return;
    }
    Entry entry;
    entry.Link = link;
    entry.Title = place.Name;
    entry.DataID = place.DataID;
    entry.Cid = place.Cid;
    entry.PlaceID = place.PlaceID;
    entry.Latitude = place.Latitude.value_or(0);
    entry.Longtitude = place.Longitude.value_or(0);
    if (seen.insert(entry.IdentityKey()).second) places.push_back(std::move(entry));
  });
  if (!linked && !NO_RESULTS.found_in(text)) {
    throw std::runtime_error("the search reply is no page of results that the engine knows");
  }
  return places;
}

std::shared_ptr<SearchJob> NewSearchJob(const SearchJobSettings& settings) {
  auto job = std::make_shared<SearchJob>();
  job->ID = settings.ID.empty() ? uuid::make_random() : settings.ID;
  job->InputID = settings.InputID;
  job->MapsURL = settings.MapsURL;
  job->Center = settings.Center;
  job->RadiusMeters = settings.RadiusMeters;
  job->URL = SearchURL(settings.MapsURL, settings.Query,
                       fmt::format("{},{}", settings.Center.Latitude, settings.Center.Longitude),
                       settings.Zoom, settings.LangCode);
  job->Priority = 2;
  job->MaxRetries = 3;
  job->RetryPolicy = trawl::RetryPolicy::Backoff;
  job->MaxRetryDelay = 30s;
  job->Timeout = 1min;
  return job;
}

bool SearchJob::CheckResponse(const trawl::Response& response) const {
  const bool ok = !response.Error && response.StatusCode >= 200 && response.StatusCode <= 299;
  if (!ok) refused();
  return ok;
}

trawl::Response SearchJob::browse(const Context& /*context*/, trawl::BrowserPage& /*page*/) {
  throw std::logic_error("the fast-mode search is fetched over HTTP, not in a browser");
}

trawl::ProcessResult SearchJob::process(const Context& context, trawl::Response& response) {
  std::vector<Entry> places = PlacesOfSearchReply(response.Body, MapsURL, Center, RadiusMeters);
  std::vector<std::string> keys;
  for (Entry& place : places) {
    place.ID = InputID;
    keys.push_back(place.FoundByKey());
  }
  std::vector<trawl::DataPtr> fresh;
  for (const std::size_t i :
       FinishSearch(context, ID, keys, Deduper.get(), ExitMonitor.get(), CompletionTracker.get())) {
    fresh.push_back(std::make_shared<Entry>(std::move(places[i])));
  }
  trawl::ProcessResult result;
  if (!fresh.empty()) result.Data = std::make_shared<trawl::RecordList>(std::move(fresh));
  return result;
}

void SearchJob::gaveUp() {
  if (ExitMonitor) ExitMonitor->IncrSeedCompleted(1);
}

}  // namespace qm::listing
