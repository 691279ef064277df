#include "trawl/adapters/browsers/playwright/install.h"

#include <future>
#include <mutex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/env.h"
#include "common/files.h"
#include "common/testing/loopback.h"
#include "common/text.h"
#include "trawl/adapters/browsers/playwright/testing/environment.h"

namespace qm::trawl::playwright {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct Log {
  logging::Logger logger{[this](std::string_view line) {
                           std::lock_guard lock(mutex);
                           text += line;
                         },
                         logging::Level::Info};
  std::mutex mutex;
  std::string text;
};

// A driver folder of the test's own, where nothing is installed yet.
// With a cache of its own, npm finds nothing that it downloaded before.
struct Fresh {
  explicit Fresh(bool ownCache) {
    env::set("QM_DRIVER_DIR", (folder / "driver").string());
    if (ownCache) env::set("npm_config_cache", (folder / "npm-cache").string());
  }
  ~Fresh() {
    env::set("QM_DRIVER_DIR", original);
    env::set("PATH", path);
    env::unset("npm_config_cache");
  }
  files::TempDir folder;
  std::string original = env::get_or("QM_DRIVER_DIR");
  std::string path = env::get_or("PATH");
};

TEST(Install, EnginesStartingTogetherInstallTheDriverOnce) {
  // The environment installed the driver once for the build, from the registry, which left its
  // package in npm's cache; the fresh folder is filled from there, offline.
  const testing::BrowserEnvironment environment;
  Fresh fresh(false);
  env::set("npm_config_offline", "true");
  Log log;
  std::vector<std::future<Installation>> installing;
  for (int i = 0; i < 3; ++i) {
    installing.push_back(std::async(std::launch::async, [&] { return Install({}, log.logger); }));
  }
  for (auto& installed : installing) {
    const Installation installation = installed.get();
    EXPECT_EQ(installation.Cli, fresh.folder / "driver" / "playwright-core-1.61.1" /
                                    "node_modules" / "playwright-core" / "cli.js");
    EXPECT_TRUE(files::exists(installation.Cli));
    EXPECT_EQ(installation.Browser, environment.Folder() / "chromium");
  }
  env::unset("npm_config_offline");
  EXPECT_EQ(text::split(log.text, "Downloading driver").size(), 2u) << log.text;
  EXPECT_THAT(log.text, Not(HasSubstr("Downloading browsers")));
}

TEST(Install, StopsWaitingForAnotherEngineWhenItsContextEnds) {
  Fresh fresh(true);
  std::filesystem::create_directories(fresh.folder / "driver");
  const files::Lock other = files::Lock::acquire(fresh.folder / "driver" / "install.lock");
  Log log;
  CancelScope scope;
  std::future<Installation> waiting =
      std::async(std::launch::async, [&] { return Install(scope.context(), log.logger); });
  EXPECT_EQ(waiting.wait_for(300ms), std::future_status::timeout);
  scope.cancel();
  EXPECT_THROW(waiting.get(), Canceled);
  EXPECT_EQ(log.text, "");
}

TEST(Install, SaysWhatToDoWhenTheDriverCannotBeHad) {
  {
    Fresh fresh(true);
    env::set("PATH", (fresh.folder / "empty").string());
    Log log;
    try {
      Install({}, log.logger);
      ADD_FAILURE() << "installed without Node";
    } catch (const InstallError& error) {
      EXPECT_THAT(error.what(), HasSubstr("Node.js was not found. Install Node.js 20 or later"));
    }
    EXPECT_THAT(log.text, HasSubstr(R"("message":"Downloading driver")"));
  }
  {
    // A registry that is not there, as on a computer that is offline.
    Fresh fresh(true);
    env::set("npm_config_registry", "http://127.0.0.1:" + std::to_string(test::free_port()) + "/");
    env::set("npm_config_fetch_retries", "0");
    Log log;
    try {
      Install({}, log.logger);
      ADD_FAILURE() << "installed from nowhere";
    } catch (const InstallError& error) {
      EXPECT_THAT(error.what(), HasSubstr("cannot install the browser driver: npm failed ("));
      EXPECT_THAT(error.what(), HasSubstr("Check that this computer is online"));
    }
    env::set("npm_config_registry", "");
    EXPECT_THAT(log.text, HasSubstr(R"("message":"Downloading driver")"));
    EXPECT_THAT(log.text, Not(HasSubstr("Downloading browsers")));
    // Nothing half installed is left to be taken for the driver.
    EXPECT_FALSE(files::exists(fresh.folder / "driver" / "playwright-core-1.61.1"));
  }
}

TEST(Install, FindsTheBrowserThatTheSettingNames) {
  const testing::BrowserEnvironment environment;
  EXPECT_EQ(FindBrowser(), environment.Folder() / "chromium");
  env::set("QM_BROWSER", "");
  // The machine has Chromium, which the tests need anyway.
  ASSERT_TRUE(FindBrowser());
  EXPECT_THAT(FindBrowser()->string(), HasSubstr("chrom"));
}

}  // namespace
}  // namespace qm::trawl::playwright
