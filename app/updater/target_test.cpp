/*
 * Checks the choice of the bundle to replace on real temporary folders. The first test gives
 * choose_target a made-up answer to what is writable, so the result does not hang on the rights of
 * the account that runs it. The second starts from a home that does not exist, and the third takes
 * bundle_of through a symbolic link and asks the real writable.
 */
#include "app/updater/target.h"

#include <set>

#include <gmock/gmock.h>

#include "common/files.h"

namespace qm::updater {
namespace {

namespace fs = std::filesystem;

TEST(Target, DecidesByWhatThisUserMayWrite) {
  const files::TempDir folder;
  const fs::path home = folder / "home";
  const fs::path system = folder / "Applications";
  const fs::path desk = folder / "Desktop";
  fs::create_directories(home);
  fs::create_directories(system / "Quillmoor.app");
  struct Case {
    std::string name;
    fs::path bundle;
    std::set<fs::path> writable;
    Target target;
  };
  const fs::path renamed = desk / "My Leads.app";
  // macOS runs a quarantined app from a read-only path with AppTranslocation in it. This case
  // calls even that path writable, so only the path itself can turn the choice away from it.
  const fs::path moved = folder / "AppTranslocation" / "X" / "Quillmoor.app";
  const std::vector<Case> cases = {
      {"renamed on the desktop", renamed, {desk, renamed}, {renamed, ""}},
      {"no bundle", desk / "bin", {desk, desk / "bin"}, {std::nullopt, std::string(NOT_A_BUNDLE)}},
      {"translocated",
       moved,
       {moved.parent_path(), moved, system, system / "Quillmoor.app"},
       {system / "Quillmoor.app", ""}},
      {"bundle itself read-only", renamed, {desk, system}, {std::nullopt, std::string(NO_PLACE)}},
      {"system copy read-only",
       renamed,
       {system, home / "Applications"},
       {home / "Applications" / "Quillmoor.app", ""}},
      {"system folder read-only",
       renamed,
       {system / "Quillmoor.app", home / "Applications"},
       {home / "Applications" / "Quillmoor.app", ""}},
      {"nowhere", renamed, {}, {std::nullopt, std::string(NO_PLACE)}},
  };
  // The cases share one tree, so a folder that one of them creates is there for the next. Only the
  // exact paths in the set count as writable: {desk, system} does not cover the Quillmoor.app that
  // stands in system.
  for (const Case& test : cases) {
    const auto is_writable = [&](const fs::path& path) { return test.writable.contains(path); };
    EXPECT_EQ(choose_target(test.bundle, system, home, is_writable), test.target) << test.name;
  }
  // Asking created the user's own folder, and only that.
  EXPECT_TRUE(fs::is_directory(home / "Applications"));
}

TEST(Target, TheUsersFolderIsMadeOnlyInsideAnExistingHome) {
  const files::TempDir folder;
  const fs::path bundle = folder / "Quillmoor.app";
  const auto nothing = [](const fs::path&) { return false; };
  EXPECT_EQ(choose_target(bundle, folder / "none", folder / "gone", nothing).reason, NO_PLACE);
  EXPECT_FALSE(fs::exists(folder / "gone"));
}

TEST(Target, TheBundleIsThreeLevelsAboveTheProgramWithLinksResolved) {
  const files::TempDir folder;
  const fs::path macos = folder / "A b.app" / "Contents" / "MacOS";
  fs::create_directories(macos);
  files::replace(macos / "Quillmoor", "");
  fs::create_symlink(macos / "Quillmoor", folder / "link");
  // The temporary folder may itself lie behind a link, as /tmp does on macOS, so the expected path
  // is resolved too.
  EXPECT_EQ(bundle_of(folder / "link"), fs::canonical(folder.path()) / "A b.app");
  EXPECT_TRUE(writable(folder.path()));
  EXPECT_FALSE(writable(folder / "missing"));
}

}  // namespace
}  // namespace qm::updater
