// The seed jobs of a run: one search for each query line.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/deduper/deduper.h"
#include "engine/exiter/exiter.h"
#include "engine/listing/completion.h"
#include "engine/listing/searchjob.h"
#include "trawl/job.h"

namespace qm::runner {

struct QueryLine {
  std::string Query;
  std::string ID;  // after " #!# "; empty when the line has none
};

// The lines of a query file: split at line feeds (a carriage return before one is dropped),
// trimmed, blank lines left out, each cut at its first "#!#". Throws std::invalid_argument
// "invalid query line \"…\": empty query text".
std::vector<QueryLine> ParseQueryLines(std::string_view text);

// The id of a line without one, the same for the same search text.
std::string DerivedID(std::string_view query);

// The centre of fast mode's searches: `geo` must be "latitude,longitude", the zoom 1 to 21 and the
// radius not negative. Throws std::invalid_argument with the refusal's text.
listing::GeoPoint FastModeCenter(const std::string& geo, int zoom, double radius);

struct SeedSettings {
  std::string MapsURL;
  std::shared_ptr<listing::CompletionTracker> CompletionTracker;
  // Lines without an id get one from their text, so that a later run can tell them finished.
  bool DeriveIDs = false;
  // Ids of lines that are finished already, which get no job.
  std::function<bool(const std::string& id)> IsCompleted;
  bool WriterManagedCompletion = false;
};

using SeedOption = std::function<void(SeedSettings&)>;

// One search for each line of `queries`: a GmapJob, or in fast mode a SearchJob centred on
// FastModeCenter. Throws std::invalid_argument with the refusal's text.
std::vector<trawl::JobPtr> CreateSeedJobs(bool fastMode, const std::string& langCode,
                                          std::string_view queries, int maxDepth, bool email,
                                          const std::string& geo, double radius, int zoom,
                                          std::shared_ptr<deduper::Deduper> dedup,
                                          std::shared_ptr<exiter::Exiter> exitMonitor,
                                          bool extraReviews,
                                          const std::vector<SeedOption>& options = {});

}  // namespace qm::runner
