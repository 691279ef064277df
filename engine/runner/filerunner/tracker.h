// Records a query line as finished in the resume state once its search ended and every place
// that it found is on disk; a line whose search or one of whose places failed never is.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "common/text.h"
#include "engine/listing/completion.h"
#include "engine/runner/resume/resume.h"

namespace qm::filerunner {

// Any thread may use it.
class ResumeTracker final : public listing::CompletionTracker {
 public:
  // `onDisk` holds the places of the results file at start; `state` what is already finished.
  ResumeTracker(std::filesystem::path statePath, resume::State state, text::Set onDisk);

  // Throws, and leaves the search unfinished, when the state cannot be saved.
  void SearchFinished(const std::string& searchId,
                      const std::vector<std::string>& placeKeys) override;
  void PlaceFailed(const std::string& placeKey) override;

  // The places are on disk now. Throws when the state cannot be saved.
  void PlacesWritten(const std::vector<std::string>& placeKeys);

  std::set<std::string> Completed() const;

 private:
  void complete(const std::string& searchId);

  const std::filesystem::path statePath_;
  mutable std::mutex mutex_;
  resume::State state_;
  text::Set onDisk_;
  text::Set failed_;
  std::map<std::string, std::set<std::string>> waiting_;  // search → places not on disk
  text::Map<std::vector<std::string>> waiters_;           // place → searches waiting on it
};

}  // namespace qm::filerunner
