// The loop of the result writers that save places in batches, to a database or to a service.
//
// A batch is saved when it is full, when a place is added to it an interval or more after the
// last save (time is looked at only then), and when the stream closes. A run that ends by itself
// keeps the writer's context alive, so those saves take the time they need. When the run is
// cancelled (a stop by signal), or a result that is no place arrives, the batch in hand is saved
// first, and the writer then ends with the run's error, or with "invalid data type"; a run that
// is cancelled ends with the error of that last save when it fails, and the places it could not
// save are reported with their count. A save outlives the run's end by a deadline of its own,
// which is to cover the store's own retries, so that a stop does not take the places it found
// with it.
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
  Duration LastSaveDeadline{};  // how long a save may go on once the run has been cancelled
  qm::Clock* Clock = &qm::Clock::system();  // for the interval
  // For LastSaveDeadline: the clock on which the store's own retries wait.
  qm::Clock* DeadlineClock = &qm::Clock::system();
};

// A context that ends `grace` after `run` does, as `clock` counts.
class Outliving {
 public:
  Outliving(const Context& run, Duration grace, Clock& clock = Clock::system());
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
  // The last save of a run that is ending, by cancellation or for another reason, failed: the
  // `count` places it held are lost.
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
    const Outliving outliving(context, policy.LastSaveDeadline, *policy.DeadlineClock);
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
      // A stop: the places in hand must still reach their store, or the run failed.
      const std::exception_ptr stopped = std::current_exception();
      try {
        save();
      } catch (const std::exception&) {
        steps.LastSaveFailed(batch.size(), std::current_exception());
        throw;
      }
      std::rethrow_exception(stopped);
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
