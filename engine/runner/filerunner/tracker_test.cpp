#include "engine/runner/filerunner/tracker.h"

#include <gtest/gtest.h>

#include "common/files.h"

namespace qm::filerunner {
namespace {

TEST(Tracker, FinishesASearchOnceAllItsPlacesAreOnDisk) {
  files::TempDir dir;
  const fs::path state = dir / "raw.csv.resume.json";
  ResumeTracker tracker(state, resume::State{{"old"}}, text::Set{"p0"});
  tracker.SearchFinished("empty", {});
  tracker.SearchFinished("known", {"p0"});
  tracker.SearchFinished("a", {"p0", "p1", "p2"});
  tracker.SearchFinished("b", {"p2", "p3"});  // shares p2 with a
  EXPECT_EQ(tracker.Completed(), (std::set<std::string>{"old", "empty", "known"}));
  tracker.PlacesWritten({"p1", "p2"});
  EXPECT_EQ(resume::Load(state).CompletedInputs,
            (std::set<std::string>{"old", "empty", "known", "a"}));
  tracker.PlaceFailed("p3");
  tracker.PlacesWritten({"p3"});
  EXPECT_FALSE(tracker.Completed().contains("b")) << "a search with a failed place never finishes";
  tracker.SearchFinished("c", {"p3"});
  tracker.PlaceFailed("p4");
  tracker.SearchFinished("d", {"p4"});
  EXPECT_TRUE(tracker.Completed().contains("c")) << "p3 reached the disk after all";
  EXPECT_FALSE(tracker.Completed().contains("d"));
}

// A full disk, say: the search that could not be saved is not finished, so that its retry saves it.
TEST(Tracker, ASearchWhoseStateCannotBeSavedIsNotFinished) {
  files::TempDir dir;
  const fs::path state = dir / "gone" / "raw.csv.resume.json";
  ResumeTracker tracker(state, {}, text::Set{"p0"});
  EXPECT_THROW(tracker.SearchFinished("a", {"p0"}), std::system_error);
  EXPECT_TRUE(tracker.Completed().empty());
  fs::create_directory(dir / "gone");
  tracker.SearchFinished("a", {"p0"});
  EXPECT_EQ(resume::Load(state).CompletedInputs, std::set<std::string>{"a"});
}

}  // namespace
}  // namespace qm::filerunner
