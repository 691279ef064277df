// The loop of the result writers that save places in batches, to a database or to a service.
//
// A batch is saved when it is full, when a place is added to it an interval or more after the
// last save (time is looked at only then), and when the stream closes. When the run is cancelled,
// or a result that is no place arrives, the batch in hand is saved first, and the writer then
// ends with the run's error, or with "invalid data type"; a run that ends by cancellation, as every
// run ends, ends with the error of that last save when it fails. Every save outlives the run's end
// by a deadline of its own, so that a run that ends does not take the places it found with it.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "common/clock.h"
#include "common/context.h"
#include "engine/listing/entry.h"
#include "trawl/writer.h"

namespace qm::batches {

class InvalidDataType : public std::runtime_error {
 public:
  InvalidDataType();
};

struct Policy {
  std::size_t Size = 0;
  Duration Interval{};
  Duration LastSaveDeadline{};  // how long a save may go on once the run has ended
  qm::Clock* Clock = &qm::Clock::system();
};

// A context that ends `grace` after `run` does.
class Outliving {
 public:
  Outliving(const Context& run, Duration grace);
  Outliving(const Outliving&) = delete;
  Outliving& operator=(const Outliving&) = delete;
  ~Outliving();

  const Context& context() const { return scope_.context(); }

 private:
  CancelScope scope_;
  std::jthread timer_;
};

template <class Item>
struct Steps {
  // What the batch holds for a place; nothing skips the place.
  std::function<std::optional<Item>(const listing::Entry&)> Take;
  // Saves a batch that is not empty; throwing ends the writer with that error.
  std::function<void(const Context&, std::vector<Item>&)> Save;
  // The save of a run that is ending for another reason failed: the run's own error is the one
  // that counts, so this one is only reported.
  std::function<void(std::size_t count, const std::exception_ptr& error)> LastSaveFailed;
};

template <class Item>
void Run(const Context& context, trawl::ResultStream& results, const Policy& policy,
         const Steps<Item>& steps) {
  std::vector<Item> batch;
  batch.reserve(policy.Size);
  Instant lastSave = policy.Clock->monotonic();
  const auto save = [&] {
    if (batch.empty()) return;
    const Outliving outliving(context, policy.LastSaveDeadline);
    steps.Save(outliving.context(), batch);
    batch.clear();
  };
  const auto saveBeforeEnding = [&] {
    try {
      save();
    } catch (const std::exception&) {
      steps.LastSaveFailed(batch.size(), std::current_exception());
    }
  };
  for (;;) {
    std::optional<trawl::Result> result;
    try {
      result = results.receive(context);
    } catch (const Canceled&) {
      // The run ended as runs end, by its own completion or a stop: the places in hand must still
      // reach their store, or the run failed.
      save();
      throw;
    } catch (const std::exception&) {
      saveBeforeEnding();
      throw;
    }
    if (!result) break;
    if (!result->Data) continue;
    const auto* entry = dynamic_cast<const listing::Entry*>(result->Data.get());
    if (!entry) {
      saveBeforeEnding();
      throw InvalidDataType();
    }
    std::optional<Item> item = steps.Take(*entry);
    if (!item) continue;
    batch.push_back(std::move(*item));
    if (batch.size() >= policy.Size || policy.Clock->monotonic() - lastSave >= policy.Interval) {
      save();
      lastSave = policy.Clock->monotonic();
    }
  }
  save();
}

}  // namespace qm::batches
