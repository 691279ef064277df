// The seen-place set of a run: each place is scraped once, however many searches find it.
#pragma once

#include <mutex>
#include <string_view>

#include "common/context.h"
#include "common/text.h"

namespace qm::deduper {

// Any thread may use it.
class Deduper {
 public:
  virtual ~Deduper() = default;

  // True when `key` was not in the set yet; it is in it afterwards.
  virtual bool AddIfNotExists(const Context& context, std::string_view key) = 0;
};

// The set in memory, made fresh for each run.
class Hashmap final : public Deduper {
 public:
  bool AddIfNotExists(const Context& context, std::string_view key) override;

 private:
  std::mutex mutex_;
  text::Set seen_;
};

}  // namespace qm::deduper
