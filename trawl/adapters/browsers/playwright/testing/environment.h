// What tests of the browser need: the driver, installed once for the whole build, and a browser
// that reaches this machine only.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>
#include <unistd.h>

#include "common/files.h"
#include "trawl/adapters/browsers/playwright/install.h"

namespace qm::trawl::playwright::testing {

// The machine's own temporary folder, as it was before any environment pointed TMPDIR into its
// folder: short enough for the browser's socket paths.
std::filesystem::path MachineTemporary();

// Sets QM_DRIVER_DIR to the build's driver folder, QM_BROWSER to a wrapper of the machine's
// Chromium that resolves no name but 127.0.0.1, and TMPDIR to a folder of the test's own; then
// installs the driver there unless it is. Make it before any thread starts. Throws with the
// reason when there is no Chromium or the driver cannot be installed.
class BrowserEnvironment {
 public:
  BrowserEnvironment();
  // Gives the three variables their values back.
  ~BrowserEnvironment();
  BrowserEnvironment(const BrowserEnvironment&) = delete;
  BrowserEnvironment& operator=(const BrowserEnvironment&) = delete;

  const files::TempDir& Folder() const { return folder_; }
  // What TMPDIR names; the driver's temporary folders go there.
  std::filesystem::path Temporary() const { return folder_ / "tmp"; }
  const Installation& Installed() const { return installation_; }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
  files::TempDir folder_{MachineTemporary()};
  Installation installation_;
};

// The processes that descend from `root`, by default from this one.
std::vector<pid_t> Descendants(pid_t root = ::getpid());

// Of those, the browsers that a driver launched: the first Chromium process below each driver.
std::vector<pid_t> LaunchedBrowsers();

}  // namespace qm::trawl::playwright::testing
