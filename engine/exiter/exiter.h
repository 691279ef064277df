// The completion monitor: it ends a run once every seed search has finished and every place that
// the searches found has been processed. Searches and places that failed for good count as
// finished, so that a run with failed jobs still ends by itself.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

#include "common/context.h"

namespace qm::exiter {

// Any thread may use it; made fresh for each run.
class Exiter {
 public:
  virtual ~Exiter() = default;

  virtual void SetSeedCount(int n) = 0;
  virtual void SetCancelFunc(std::function<void()> cancel) = 0;

  virtual void IncrSeedCompleted(int n) = 0;
  virtual void IncrPlacesFound(int n) = 0;
  virtual void IncrPlacesCompleted(int n) = 0;

  // Waits until `context` ends, or until all is done, and then calls the cancel function.
  virtual void Run(const Context& context) = 0;
};

class Monitor final : public Exiter {
 public:
  void SetSeedCount(int n) override;
  void SetCancelFunc(std::function<void()> cancel) override;
  void IncrSeedCompleted(int n) override;
  void IncrPlacesFound(int n) override;
  void IncrPlacesCompleted(int n) override;
  void Run(const Context& context) override;

 private:
  bool done() const;

  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  std::function<void()> cancel_;
  int seeds_ = 0;
  int seedsCompleted_ = 0;
  int placesFound_ = 0;
  int placesCompleted_ = 0;
};

}  // namespace qm::exiter
