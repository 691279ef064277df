// The validation's two background threads: the validator and the number-database keeper.
#pragma once

#include <thread>

#include "app/server/validation/numberdb.h"

namespace qm::core {
struct App;
}

namespace qm::validation {

// Starts, with the job runner's test of being online, the thread "validator" and then "numberdb".
// The end of the object sets stop_event, wakes both and waits for them (the validator finishes the
// pass it is in).
class BackgroundThreads {
 public:
  BackgroundThreads(core::App& app, Online online);
  BackgroundThreads(const BackgroundThreads&) = delete;
  BackgroundThreads& operator=(const BackgroundThreads&) = delete;
  ~BackgroundThreads();

 private:
  core::App& app_;
  std::jthread validator_;
  std::jthread keeper_;
};

}  // namespace qm::validation
