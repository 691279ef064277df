/*
 * Looks up and adds a key under one lock, so that of several threads bringing the same key just
 * one gets true.
 */
#include "engine/deduper/deduper.h"

namespace qm::deduper {

bool Hashmap::AddIfNotExists(const Context& /*context*/, std::string_view key) {
  std::lock_guard lock(mutex_);
  if (seen_.contains(key)) return false;
  seen_.emplace(key);
  return true;
}

}  // namespace qm::deduper
