// What the searches tell the file runner, so that it records a query as finished only once every
// place that its search found is on disk.
#pragma once

#include <string>
#include <vector>

namespace qm::listing {

// Any thread may use it.
class CompletionTracker {
 public:
  virtual ~CompletionTracker() = default;

  // The search `searchId` ended and found the places of `placeKeys` (LinkKey of their links), some
  // of which other searches may have found first.
  virtual void SearchFinished(const std::string& searchId,
                              const std::vector<std::string>& placeKeys) = 0;

  // The place failed for good: no search that found it will be finished.
  virtual void PlaceFailed(const std::string& placeKey) = 0;
};

}  // namespace qm::listing
