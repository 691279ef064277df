#include "trawl/adapters/providers/memory/memory.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>

namespace qm::trawl::memory {
namespace {

constexpr int LEVELS = 3;

class Queue final : public JobProvider, public std::enable_shared_from_this<Queue> {
 public:
  std::unique_ptr<JobStream> Jobs(const Context&) override;

  void Push(const Context& context, JobPtr job) override {
    context.throw_if_done();
    if (!job) throw std::invalid_argument("a job to push is missing");
    const int level = std::clamp(job->GetPriority(), 0, LEVELS - 1);
    {
      std::lock_guard lock(mutex_);
      levels_[level].push_back(std::move(job));
    }
    added_.notify_one();
  }

  JobPtr Take(const Context& context) {
    std::unique_lock lock(mutex_);
    std::deque<JobPtr>* level = nullptr;
    added_.wait(lock, context.token(), [&] {
      for (auto& candidate : levels_) {
        if (!candidate.empty()) {
          level = &candidate;
          return true;
        }
      }
      return false;
    });
    if (!level) {
      context.throw_if_done();
    }
    JobPtr job = std::move(level->front());
    level->pop_front();
    return job;
  }

 private:
  std::mutex mutex_;
  std::condition_variable_any added_;
  std::array<std::deque<JobPtr>, LEVELS> levels_;
};

class Stream final : public JobStream {
 public:
  explicit Stream(std::shared_ptr<Queue> queue) : queue_(std::move(queue)) {}

  JobPtr Next(const Context& context) override { return queue_->Take(context); }

 private:
  std::shared_ptr<Queue> queue_;
};

std::unique_ptr<JobStream> Queue::Jobs(const Context&) {
  return std::make_unique<Stream>(shared_from_this());
}

}  // namespace

std::shared_ptr<JobProvider> NewProvider() { return std::make_shared<Queue>(); }

}  // namespace qm::trawl::memory
