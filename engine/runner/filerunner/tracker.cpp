#include "engine/runner/filerunner/tracker.h"

namespace qm::filerunner {

ResumeTracker::ResumeTracker(std::filesystem::path statePath, resume::State state, text::Set onDisk)
    : statePath_(std::move(statePath)), state_(std::move(state)), onDisk_(std::move(onDisk)) {}

void ResumeTracker::complete(const std::string& searchId) {
  waiting_.erase(searchId);
  if (!state_.CompletedInputs.insert(searchId).second) return;
  try {
    resume::Save(statePath_, state_);
  } catch (...) {
    // Not finished until it is on disk: the search's retry saves it again.
    state_.CompletedInputs.erase(searchId);
    throw;
  }
}

void ResumeTracker::SearchFinished(const std::string& searchId,
                                   const std::vector<std::string>& placeKeys) {
  std::lock_guard lock(mutex_);
  std::set<std::string> pending;
  for (const std::string& key : placeKeys) {
    if (onDisk_.contains(key)) continue;
    if (failed_.contains(key)) return;
    pending.insert(key);
  }
  if (pending.empty()) {
    complete(searchId);
    return;
  }
  for (const std::string& key : pending) waiters_[key].push_back(searchId);
  waiting_[searchId] = std::move(pending);
}

void ResumeTracker::PlaceFailed(const std::string& placeKey) {
  std::lock_guard lock(mutex_);
  failed_.insert(placeKey);
  const auto waiters = waiters_.find(placeKey);
  if (waiters == waiters_.end()) return;
  for (const std::string& search : waiters->second) waiting_.erase(search);
  waiters_.erase(waiters);
}

void ResumeTracker::PlacesWritten(const std::vector<std::string>& placeKeys) {
  std::lock_guard lock(mutex_);
  for (const std::string& key : placeKeys) {
    onDisk_.insert(key);
    failed_.erase(key);
    const auto waiters = waiters_.find(key);
    if (waiters == waiters_.end()) continue;
    const std::vector<std::string> searches = std::move(waiters->second);
    waiters_.erase(waiters);
    for (const std::string& search : searches) {
      const auto open = waiting_.find(search);
      if (open == waiting_.end()) continue;
      open->second.erase(key);
      if (open->second.empty()) complete(search);
    }
  }
}

std::set<std::string> ResumeTracker::Completed() const {
  std::lock_guard lock(mutex_);
  return state_.CompletedInputs;
}

}  // namespace qm::filerunner
