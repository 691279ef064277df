// The queue worker: the one thread that runs scrape jobs, one at a time, oldest first, pausing
// while the disk is almost full or the machine is offline.
#pragma once

#include <exception>
#include <string>
#include <thread>

#include "common/event.h"

namespace qm::core {
struct App;
}

namespace qm::running {

inline constexpr double LOW_DISK_MB = 300;
extern const std::string_view LOW_DISK_MSG;

// The text stored on a job whose run ended with `error`, for the user.
std::string run_failure_text(const std::exception& error);

// One step of the queue: puts jobs left running back in the queue, then runs the oldest due job,
// or pauses it (while the disk has less than `low_disk_mb` free, or the machine is offline), or
// idles for a second. Blocks for the whole run. Throws on database failures of its own.
void worker_tick(core::App& app, double low_disk_mb = LOW_DISK_MB);

// The worker thread's body: ticks until the shutdown event is set; an error of a tick is written
// to standard output, and the next tick follows 5 seconds later.
void worker(core::App& app);

// The worker thread for as long as the object lives. Its end sets the shutdown event and waits up
// to 30 seconds for the run in progress to stop; a thread still busy then is left to the end of
// the process.
class QueueWorker {
 public:
  explicit QueueWorker(core::App& app);
  QueueWorker(const QueueWorker&) = delete;
  QueueWorker& operator=(const QueueWorker&) = delete;
  ~QueueWorker();

 private:
  core::App& app_;
  Event ended_;
  std::thread thread_;
};

}  // namespace qm::running
