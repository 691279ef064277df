// The keys of businesses already seen, against which rows are de-duplicated.
#pragma once

#include <span>
#include <string_view>

namespace qm::clean_leads {

// The caller's keys: place ids, cids and E.164 phones, in one key space. A collection backed by
// a database may also know the keys of leads stored before.
class Seen {
 public:
  virtual ~Seen() = default;
  virtual bool contains(std::string_view key) = 0;
  // Afterwards `contains` is true for every key.
  virtual void update(std::span<const std::string_view> keys) = 0;
};

}  // namespace qm::clean_leads
