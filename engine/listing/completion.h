// What the searches tell the file runner, so that it records a query as finished only once every
// place that its search found is on disk.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/context.h"
#include "engine/deduper/deduper.h"
#include "engine/exiter/exiter.h"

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

// The effects of a search's successful attempt, which found the places of `placeKeys`. The
// tracker goes first, as it saves the resume state and so may fail: a failed attempt then leaves no
// trace, and its retry does the whole work again. Then each place is marked seen, and the monitor
// counts the new ones and the search. Gives the indexes, in `placeKeys`, of the places that no
// search found before, for which the search makes jobs. Any of the three services may be absent.
std::vector<std::size_t> FinishSearch(const Context& context, const std::string& searchId,
                                      const std::vector<std::string>& placeKeys,
                                      deduper::Deduper* seen, exiter::Exiter* monitor,
                                      CompletionTracker* tracker);

}  // namespace qm::listing
