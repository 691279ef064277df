// The swap script, run by the system's shell as the installer runs it.
#include "app/updater/swap_script.h"

#include <gmock/gmock.h>

#include "common/files.h"
#include "common/process.h"
#include "common/testing/clocks.h"

namespace qm::updater {
namespace {

namespace fs = std::filesystem;

class SwapScript : public ::testing::Test {
 protected:
  SwapScript() { files::replace(script, mac_swap()); }

  // A bundle whose program writes down its name and arguments when it is started.
  void make_bundle(const fs::path& at, const std::string& name) {
    fs::create_directories(at / "Contents" / "MacOS");
    const fs::path program = at / "Contents" / "MacOS" / "Quillmoor";
    files::replace(program,
                   "#!/bin/sh\necho \"" + name + " $*\" >> \"" + started.string() + "\"\n");
    fs::permissions(program, fs::perms::owner_all);
  }

  process::ExitStatus swap(pid_t app, const fs::path& target, const fs::path& fresh) {
    return process::run({.argv = {"/bin/sh", script.string(), std::to_string(app), target.string(),
                                  fresh.string()},
                         .environment = {{"QM_SERVE", "1"}, {"LEADS_PORT", "1"}}},
                        60s)
        .status;
  }

  // The id of a process that has ended.
  static pid_t ended() {
    process::Child child({.argv = {"true"}});
    child.wait();
    return child.pid();
  }

  std::string program_of(const fs::path& bundle_path) {
    return files::read(bundle_path / "Contents" / "MacOS" / "Quillmoor");
  }

  files::TempDir folder;
  const fs::path script = folder / "swap.sh";
  const fs::path started = folder / "started";
  const fs::path old_bundle = folder / "My Apps" / "Quillmoor.app";
  const fs::path new_bundle = folder / "update" / "new" / "Quillmoor.app";
};

TEST_F(SwapScript, PutsTheNewBundleInPlaceAndStartsItAsUpdated) {
  make_bundle(old_bundle, "old");
  make_bundle(new_bundle, "new");
  EXPECT_TRUE(swap(ended(), old_bundle, new_bundle).ok());
  EXPECT_THAT(program_of(old_bundle), ::testing::HasSubstr("new"));
  EXPECT_FALSE(fs::exists(new_bundle));
  EXPECT_FALSE(fs::exists(old_bundle.string() + ".old"));
  EXPECT_EQ(files::read(started), "new --updated\n");
}

TEST_F(SwapScript, InstallsWhereNoBundleWasYet) {
  make_bundle(new_bundle, "new");
  fs::create_directories(old_bundle.parent_path());
  EXPECT_TRUE(swap(ended(), old_bundle, new_bundle).ok());
  EXPECT_THAT(program_of(old_bundle), ::testing::HasSubstr("new"));
  EXPECT_EQ(files::read(started), "new --updated\n");
}

TEST_F(SwapScript, PutsTheOldBundleBackWhenTheNewOneCannotBeMoved) {
  make_bundle(old_bundle, "old");
  EXPECT_TRUE(swap(ended(), old_bundle, folder / "update" / "missing.app").ok());
  EXPECT_THAT(program_of(old_bundle), ::testing::HasSubstr("old"));
  EXPECT_FALSE(fs::exists(old_bundle.string() + ".old"));
  EXPECT_EQ(files::read(started), "old --updated\n");
}

TEST_F(SwapScript, StartsTheOldBundleAgainWhenItCannotBeMovedAside) {
  // Its name with ".old" is longer than any file name may be.
  const fs::path long_bundle = folder / (std::string(251, 'q') + ".app");
  make_bundle(long_bundle, "old");
  make_bundle(new_bundle, "new");
  EXPECT_EQ(swap(ended(), long_bundle, new_bundle).code, 1);
  EXPECT_THAT(program_of(long_bundle), ::testing::HasSubstr("old"));
  EXPECT_TRUE(fs::exists(new_bundle));
  EXPECT_EQ(files::read(started), "old \n");
}

TEST_F(SwapScript, WaitsForTheAppToEnd) {
  make_bundle(old_bundle, "old");
  make_bundle(new_bundle, "new");
  process::Child app({.argv = {"sleep", "50"}});
  process::Child script_run({.argv = {"/bin/sh", script.string(), std::to_string(app.pid()),
                                      old_bundle.string(), new_bundle.string()}});
  // While the app lives the script leaves everything be.
  EXPECT_FALSE(script_run.wait_for(1s));
  EXPECT_THAT(program_of(old_bundle), ::testing::HasSubstr("old"));
  app.stop(1s);
  EXPECT_TRUE(script_run.wait().ok());
  EXPECT_THAT(program_of(old_bundle), ::testing::HasSubstr("new"));
}

}  // namespace
}  // namespace qm::updater
