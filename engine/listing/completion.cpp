#include "engine/listing/completion.h"

namespace qm::listing {

std::vector<std::size_t> FinishSearch(const Context& context, const std::string& searchId,
                                      const std::vector<std::string>& placeKeys,
                                      deduper::Deduper* seen, exiter::Exiter* monitor,
                                      CompletionTracker* tracker) {
  if (tracker) tracker->SearchFinished(searchId, placeKeys);
  std::vector<std::size_t> fresh;
  for (std::size_t i = 0; i < placeKeys.size(); ++i) {
    if (!seen || seen->AddIfNotExists(context, placeKeys[i])) fresh.push_back(i);
  }
  if (monitor) {
    // The places before the search, so that the monitor never sees it finished without them.
    monitor->IncrPlacesFound(static_cast<int>(fresh.size()));
    monitor->IncrSeedCompleted(1);
  }
  return fresh;
}

}  // namespace qm::listing
