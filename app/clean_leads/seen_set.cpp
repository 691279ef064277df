/*
 * Appends the bytes of new keys to one string and finds them again by linear probing over hashes.
 * Both `contains` and `update` go through `slot_of`, which ends at the key's slot or at the empty
 * one where it belongs.
 */
#include "app/clean_leads/seen_set.h"

#include <functional>
#include <utility>

namespace qm::clean_leads {

bool SeenSet::contains(std::string_view key) {
  return slots_[slot_of(key, std::hash<std::string_view>{}(key))].key != NO_KEY;
}

void SeenSet::update(std::span<const std::string_view> keys) {
  for (const std::string_view key : keys) {
    const std::uint64_t hash = std::hash<std::string_view>{}(key);
    Slot& slot = slots_[slot_of(key, hash)];
    if (slot.key != NO_KEY) continue;
    // The slot takes the index that the next push_back fills, and the offset is the arena's size
    // before the key is appended.
    slot = {hash, keys_.size()};
    keys_.push_back({arena_.size(), key.size()});
    arena_ += key;
    // At most half full, so that probes stay short.
    if (2 * keys_.size() > slots_.size()) grow();
  }
}

std::size_t SeenSet::slot_of(std::string_view key, std::uint64_t hash) const {
  // Masking needs a power-of-two size: 64 slots give mask 63, and doubling keeps it so.
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.key == NO_KEY) return at;
    if (slot.hash == hash) {
      const Key& stored = keys_[slot.key];
      if (std::string_view(arena_).substr(stored.offset, stored.size) == key) return at;
    }
  }
}

void SeenSet::grow() {
  std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(2 * slots_.size()));
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.key == NO_KEY) continue;
    std::size_t at = slot.hash & mask;
    while (slots_[at].key != NO_KEY) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

}  // namespace qm::clean_leads
