#include "engine/runner/seeds.h"

#include <stdexcept>

#include <fmt/core.h>

#include "common/digest.h"
#include "common/json.h"
#include "common/number.h"
#include "common/text.h"
#include "engine/listing/gmapjob.h"
#include "engine/listing/searchjob.h"

namespace qm::runner {
namespace {

// A text in double quotes, with escapes.
std::string quoted(std::string_view text) { return json::write(json::Value(text), json::COMPACT); }

std::string formatFloat(double value) { return fmt::format("{:f}", value); }

listing::GeoPoint parseGeo(const std::string& geo) {
  if (text::trim(geo).empty())
    throw std::invalid_argument("geo coordinates are required in fast mode");
  const std::vector<std::string_view> parts = text::split(geo, ",");
  if (parts.size() != 2) throw std::invalid_argument("invalid geo coordinates: " + geo);
  const std::optional<double> latitude = number::parse_real(text::trim(parts[0]));
  if (!latitude) {
    throw std::invalid_argument(
        fmt::format("invalid latitude: invalid number {}", quoted(text::trim(parts[0]))));
  }
  const std::optional<double> longitude = number::parse_real(text::trim(parts[1]));
  if (!longitude) {
    throw std::invalid_argument(
        fmt::format("invalid longitude: invalid number {}", quoted(text::trim(parts[1]))));
  }
  if (*latitude < -90 || *latitude > 90) {
    throw std::invalid_argument("invalid latitude: " + formatFloat(*latitude));
  }
  if (*longitude < -180 || *longitude > 180) {
    throw std::invalid_argument("invalid longitude: " + formatFloat(*longitude));
  }
  return {*latitude, *longitude};
}

}  // namespace

listing::GeoPoint FastModeCenter(const std::string& geo, int zoom, double radius) {
  const listing::GeoPoint center = parseGeo(geo);
  if (zoom < 1 || zoom > 21)
    throw std::invalid_argument(fmt::format("invalid zoom level: {}", zoom));
  if (radius < 0) throw std::invalid_argument("invalid radius: " + formatFloat(radius));
  return center;
}

std::vector<QueryLine> ParseQueryLines(std::string_view text) {
  std::vector<QueryLine> lines;
  for (std::string_view line : text::split(text, "\n")) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = text::trim(line);
    if (line.empty()) continue;
    const text::Cut cut = text::cut(line, "#!#");
    QueryLine query{std::string(text::trim(cut.before)), std::string(text::trim(cut.after))};
    if (query.Query.empty()) {
      throw std::invalid_argument(
          fmt::format("invalid query line {}: empty query text", quoted(line)));
    }
    lines.push_back(std::move(query));
  }
  return lines;
}

std::string DerivedID(std::string_view query) {
  return "q-" + Digest::of(Digest::Kind::sha256, query).substr(0, 16);
}

std::vector<trawl::JobPtr> CreateSeedJobs(bool fastMode, const std::string& langCode,
                                          std::string_view queries, int maxDepth, bool email,
                                          const std::string& geo, double radius, int zoom,
                                          std::shared_ptr<deduper::Deduper> dedup,
                                          std::shared_ptr<exiter::Exiter> exitMonitor,
                                          bool extraReviews,
                                          const std::vector<SeedOption>& options) {
  SeedSettings settings;
  for (const SeedOption& option : options) option(settings);
  listing::GeoPoint center;
  if (fastMode) center = FastModeCenter(geo, zoom, radius);
  std::vector<trawl::JobPtr> seeds;
  for (const QueryLine& line : ParseQueryLines(queries)) {
    std::string id = line.ID;
    if (id.empty() && settings.DeriveIDs) id = DerivedID(line.Query);
    if (!id.empty() && settings.IsCompleted && settings.IsCompleted(id)) continue;
    if (fastMode) {
      auto job = listing::NewSearchJob({.ID = id,
                                        .InputID = line.ID,
                                        .Query = line.Query,
                                        .MapsURL = settings.MapsURL,
                                        .LangCode = langCode,
                                        .Center = center,
                                        .Zoom = zoom,
                                        .RadiusMeters = radius});
      job->Deduper = dedup;
      job->ExitMonitor = exitMonitor;
      job->CompletionTracker = settings.CompletionTracker;
      seeds.push_back(std::move(job));
      continue;
    }
    auto job = listing::NewGmapJob({.ID = id,
                                    .InputID = line.ID,
                                    .Query = line.Query,
                                    .MapsURL = settings.MapsURL,
                                    .LangCode = langCode,
                                    .MaxDepth = maxDepth,
                                    .ExtractEmail = email,
                                    .ExtractExtraReviews = extraReviews,
                                    .GeoCoordinates = geo,
                                    .Zoom = zoom});
    job->Deduper = dedup;
    job->ExitMonitor = exitMonitor;
    job->CompletionTracker = settings.CompletionTracker;
    job->WriterManagedCompletion = settings.WriterManagedCompletion;
    seeds.push_back(std::move(job));
  }
  return seeds;
}

}  // namespace qm::runner
