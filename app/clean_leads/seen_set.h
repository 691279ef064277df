// The seen collection that the cleaning keeps for itself when its caller brings none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/clean_leads/seen.h"

namespace qm::clean_leads {

// Keys in one arena, found through an open-addressing table of their hashes: a lookup in a large
// set mostly touches one slot, where a node-based set would chase three pointers. Not
// thread-safe.
class SeenSet final : public Seen {
 public:
  bool contains(std::string_view key) override;
  void update(std::span<const std::string_view> keys) override;

  std::size_t size() const { return keys_.size(); }

 private:
  struct Slot {
    std::uint64_t hash = 0;
    std::size_t key = NO_KEY;  // into keys_
  };
  struct Key {
    std::size_t offset;
    std::size_t size;
  };
  static constexpr std::size_t NO_KEY = static_cast<std::size_t>(-1);

  // The slot that holds `key`, or the empty slot where it would go.
  std::size_t slot_of(std::string_view key, std::uint64_t hash) const;
  void grow();

  std::vector<Slot> slots_ = std::vector<Slot>(64);
  std::vector<Key> keys_;
  std::string arena_;
};

}  // namespace qm::clean_leads
