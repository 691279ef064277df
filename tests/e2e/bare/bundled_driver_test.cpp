// The engine in a bundle that carries its driver runs that driver: it installs nothing, asks for no
// npm, and refuses a driver folder that is incomplete with what the user can do.
#include <gmock/gmock.h>

#include "common/files.h"
#include "common/process.h"
#include "common/testing/paths.h"
#include "trawl/adapters/browsers/playwright/testing/environment.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// A bundle of the staged engine alone, with a driver folder made of the build's driver.
class DriverBundle {
 public:
  explicit DriverBundle(const trawl::playwright::Installation& installed) {
    fs::create_directories(macos() / "bin");
    fs::copy_file(test::bundle_dir() / "bin" / "quillmoor-engine",
                  macos() / "bin" / "quillmoor-engine");
    fs::permissions(macos() / "bin" / "quillmoor-engine", fs::perms::owner_all);
    fs::create_directories(driver() / "node_modules");
    fs::create_symlink(installed.Node, driver() / "node");
    fs::create_directory_symlink(installed.Cli.parent_path(),
                                 driver() / "node_modules" / "playwright-core");
  }

  fs::path macos() const { return folder_ / "Quillmoor.app" / "Contents" / "MacOS"; }
  fs::path driver() const { return macos() / "driver"; }

  // The engine's installation mode, with a driver folder of its own and no npm or node on PATH.
  process::Outcome install(const fs::path& driver_folder) const {
    return process::run({.argv = {(macos() / "bin" / "quillmoor-engine").string()},
                         .environment = {{"PLAYWRIGHT_INSTALL_ONLY", "1"},
                                         {"QM_DRIVER_DIR", driver_folder.string()},
                                         {"PATH", (folder_ / "empty").string()}}},
                        120s);
  }

  const files::TempDir& folder() const { return folder_; }

 private:
  files::TempDir folder_;
};

TEST(BundledDriver, IsRunAsItIsWithNothingInstalled) {
  const trawl::playwright::testing::BrowserEnvironment environment;
  const DriverBundle bundle(environment.Installed());
  const fs::path driver_folder = bundle.folder() / "user-cache" / "driver";

  const process::Outcome installed = bundle.install(driver_folder);
  EXPECT_TRUE(installed.status.ok()) << installed.errors;
  EXPECT_THAT(installed.errors, Not(HasSubstr("Downloading")));
  // The browser was found, so nothing was written to the user's folders.
  EXPECT_FALSE(fs::exists(driver_folder));
}

TEST(BundledDriver, AnIncompleteOneIsRefusedWithWhatToDo) {
  const trawl::playwright::testing::BrowserEnvironment environment;
  const DriverBundle bundle(environment.Installed());
  fs::remove(bundle.driver() / "node");

  const process::Outcome installed = bundle.install(bundle.folder() / "driver");
  EXPECT_EQ(installed.status.code, 1);
  EXPECT_THAT(installed.errors, HasSubstr("the browser driver in " + bundle.driver().string() +
                                          " is incomplete. Download Quillmoor again"));
}

}  // namespace
}  // namespace qm
