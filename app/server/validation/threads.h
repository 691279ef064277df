// The validation's two background threads: the validator and the number-database keeper.
#pragma once

#include <thread>

#include "app/server/validation/numberdb.h"

namespace qm::core {
struct App;
}

namespace qm::validation {

// Whether the machine can reach the internet: true when KD_FAKE_ONLINE is set and not empty,
// else whether a connection to port 443 of the Maps host opens within 4 seconds. Never throws.
bool online(const core::App& app);

// Starts the thread "validator" and then "numberdb". The end of the object sets stop_event, wakes
// both and waits for them (the validator finishes the pass it is in).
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
