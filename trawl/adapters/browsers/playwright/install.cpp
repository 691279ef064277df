#include "trawl/adapters/browsers/playwright/install.h"

#include <system_error>

#include <fmt/format.h>
#include <unistd.h>

#include "common/clock.h"
#include "common/env.h"
#include "common/error.h"
#include "common/files.h"
#include "common/json.h"
#include "common/process.h"
#include "common/program.h"
#include "common/text.h"

namespace qm::trawl::playwright {
namespace {

// The driver's package and the lock file that pins it by its digest; npm checks every download
// against the digest before anything of it runs. The last version that runs on Node 18, the Node of
// Debian 12.
constexpr const char* PACKAGE_JSON = R"({
  "name": "quillmoor-driver",
  "private": true,
  "dependencies": {
    "playwright-core": "1.61.1"
  }
}
)";

constexpr const char* PACKAGE_LOCK = R"({
  "name": "quillmoor-driver",
  "lockfileVersion": 3,
  "requires": true,
  "packages": {
    "": {
      "name": "quillmoor-driver",
      "dependencies": {
        "playwright-core": "1.61.1"
      }
    },
    "node_modules/playwright-core": {
      "version": "1.61.1",
      "integrity": "sha512-h7Qlt6m4REp25qvIdvbDtVmD4LqVXfpRxhORv9L0jzETM05p4fuPJ3dKyuSXQxDSbXnmS79HAgi9589lGSpLkg==",
      "license": "Apache-2.0",
      "bin": {
        "playwright-core": "cli.js"
      },
      "engines": {
        "node": ">=18"
      }
    }
  }
}
)";

// No install scripts run, and the lock file keeps no registry's address.
constexpr const char* NPMRC = "ignore-scripts=true\nomit-lockfile-registry-resolved=true\n";

constexpr Duration NPM_TIME = 10min;
constexpr Duration BROWSER_DOWNLOAD_TIME = 30min;

const std::vector<const char*> BROWSER_NAMES = {"chromium", "chromium-browser", "google-chrome",
                                                "google-chrome-stable", "chrome"};
const std::vector<const char*> BROWSER_PLACES = {
    "/usr/bin/chromium",
    "/usr/lib/chromium/chromium",
    "/snap/bin/chromium",
    "/opt/google/chrome/chrome",
    "/Applications/Google Chrome.app/Contents/MacOS/Google Chrome",
    "/Applications/Chromium.app/Contents/MacOS/Chromium",
};

// Waits for the lock as long as another engine installs, or until `context` ends.
files::Lock takeTurn(const Context& context, const fs::path& path) {
  while (true) {
    if (std::optional<files::Lock> lock = files::Lock::try_acquire(path)) return std::move(*lock);
    if (!Clock::system().sleep(context, 200ms)) context.throw_if_done();
  }
}

bool isProgram(const fs::path& path) {
  std::error_code ignored;
  return fs::is_regular_file(path, ignored) && ::access(path.c_str(), X_OK) == 0;
}

// The last line that a failed command wrote, which usually says why.
std::string lastLine(const process::Outcome& outcome) {
  for (const std::string* stream : {&outcome.errors, &outcome.output}) {
    std::vector<std::string_view> lines = text::split(text::trim(*stream), "\n");
    if (!lines.back().empty()) return std::string(text::trim(lines.back()));
  }
  return outcome.timed_out ? "it took too long" : "it gave no reason";
}

fs::path driverRoot() {
  return DriverFolder() / (std::string("playwright-core-") + DRIVER_VERSION);
}

fs::path cliOf(const fs::path& root) {
  return root / "node_modules" / "playwright-core" / "cli.js";
}

void installDriver(const Context& context, const fs::path& folder, const fs::path& npm) {
  // Installed beside its place and moved there whole, so that a run that is cut short leaves
  // nothing that looks installed.
  files::TempDir staging(folder);
  files::replace(staging / "package.json", PACKAGE_JSON);
  files::replace(staging / "package-lock.json", PACKAGE_LOCK);
  files::replace(staging / ".npmrc", NPMRC);
  process::Command command;
  command.argv = {npm.string(), "ci", "--no-audit", "--no-fund", "--loglevel=error"};
  command.directory = staging.path();
  // A group of its own, which a run that is cut short stops whole.
  command.new_session = true;
  const process::Outcome outcome = process::run(context, command, NPM_TIME);
  if (!outcome.status.ok() || !files::exists(cliOf(staging.path()))) {
    throw InstallError(fmt::format(
        "cannot install the browser driver: npm failed ({}). Check that this computer is online "
        "and that npm can reach its registry, then start again",
        lastLine(outcome)));
  }
  std::error_code ignored;
  fs::remove_all(driverRoot(), ignored);
  fs::rename(staging.path(), driverRoot());
}

// Drivers of different versions want different builds of the browser, so each marks its own.
fs::path browserMarker(const fs::path& cli) {
  const std::optional<std::string> manifest = files::try_read(cli.parent_path() / "package.json");
  const std::optional<json::Object> package =
      manifest ? json::parse_object(*manifest) : std::nullopt;
  const std::string version = package ? json::to_text(json::member(*package, "version")) : "";
  return "installed-" + (version.empty() ? std::string("unknown") : version);
}

void installBrowser(const Context& context, const Installation& installation,
                    const fs::path& marker, const logging::Logger& logger) {
  const fs::path browsers = marker.parent_path();
  logger.Info("Downloading browsers...");
  process::Command command;
  command.argv = {installation.Node.string(), installation.Cli.string(), "install", "chromium"};
  command.environment["PLAYWRIGHT_BROWSERS_PATH"] = browsers.string();
  command.new_session = true;
  const process::Outcome outcome = process::run(context, command, BROWSER_DOWNLOAD_TIME);
  if (!outcome.status.ok()) {
    throw InstallError(fmt::format(
        "cannot download a browser: {}. Check that this computer is online and start again, or "
        "install Chromium or Google Chrome (or name a browser program in QM_BROWSER)",
        lastLine(outcome)));
  }
  files::replace(marker, "chromium\n");
  logger.Info("Downloaded browsers successfully");
}

fs::path driverFolderMade() {
  const fs::path folder = DriverFolder();
  try {
    fs::create_directories(folder);
  } catch (const fs::filesystem_error& error) {
    throw InstallError(
        fmt::format("cannot make the driver folder {}: {}. Name a folder that can "
                    "be written in QM_DRIVER_DIR, then start again",
                    folder.string(), error.code().message()));
  }
  return folder;
}

// Engines that start together take turns; the second finds the first one's installation.
files::Lock lockDriverFolder(const Context& context) {
  return takeTurn(context, driverFolderMade() / "install.lock");
}

// The driver installed with the machine's Node.js and npm; the caller holds the lock.
Installation machineDriver(const Context& context, const logging::Logger& logger) {
  Installation installation;
  installation.Cli = cliOf(driverRoot());
  const bool installed = files::exists(installation.Cli);
  if (!installed) logger.Info("Downloading driver", {{"version", json::Value(DRIVER_VERSION)}});
  const std::optional<fs::path> node = process::find_program("node");
  if (!node) {
    throw InstallError(
        "cannot start the browser driver: Node.js was not found. Install Node.js 20 or later, so "
        "that the node and npm commands work, then start again");
  }
  installation.Node = *node;
  if (!installed) {
    const std::optional<fs::path> npm = process::find_program("npm");
    if (!npm) {
      throw InstallError(
          "cannot install the browser driver: npm was not found. Install Node.js 20 or later "
          "with npm, then start again");
    }
    installDriver(context, DriverFolder(), *npm);
  }
  return installation;
}

}  // namespace

fs::path DriverFolder() {
  if (const std::string chosen = env::get_or("QM_DRIVER_DIR"); !chosen.empty()) return chosen;
  fs::path cache;
  if (const std::string xdg = env::get_or("XDG_CACHE_HOME"); !xdg.empty()) {
    cache = xdg;
  } else {
    const fs::path home = env::get_or("HOME", "/tmp");
    cache =
        files::exists(home / "Library" / "Caches") ? home / "Library" / "Caches" : home / ".cache";
  }
  return cache / "quillmoor" / "driver";
}

std::optional<fs::path> FindBrowser() {
  if (const std::string chosen = env::get_or("QM_BROWSER"); !chosen.empty()) return chosen;
  for (const char* name : BROWSER_NAMES) {
    if (auto found = process::find_program(name)) return found;
  }
  for (const char* place : BROWSER_PLACES) {
    if (isProgram(place)) return fs::path(place);
  }
  return std::nullopt;
}

fs::path BrowsersFolder() { return DriverFolder() / "browsers"; }

std::optional<Installation> BundledDriver() {
  const std::optional<fs::path> contents = program::bundle_contents();
  if (!contents) return std::nullopt;
  const fs::path driver = *contents / "MacOS" / "driver";
  if (!files::exists(driver)) return std::nullopt;
  Installation installation;
  installation.Node = driver / "node";
  installation.Cli = cliOf(driver);
  if (!isProgram(installation.Node) || !files::exists(installation.Cli)) {
    throw InstallError(
        fmt::format("the browser driver in {} is incomplete. Download Quillmoor again and "
                    "replace this copy with it",
                    driver.string()));
  }
  return installation;
}

Installation Install(const Context& context, const logging::Logger& logger) {
  // The lock is taken only when something is to be installed, so that a packaged bundle on a
  // computer with a browser writes nothing to the user's folders.
  std::optional<files::Lock> lock;
  Installation installation;
  if (std::optional<Installation> bundled = BundledDriver()) {
    installation = std::move(*bundled);
  } else {
    lock = lockDriverFolder(context);
    installation = machineDriver(context, logger);
  }

  installation.Browser = FindBrowser().value_or(fs::path());
  if (!installation.Browser.empty() && !isProgram(installation.Browser)) {
    throw InstallError(
        fmt::format("the browser {} is not a program that can be started. Name "
                    "a browser program in QM_BROWSER, or leave it empty",
                    installation.Browser.string()));
  }
  if (installation.Browser.empty()) {
    if (!lock) lock = lockDriverFolder(context);
    const fs::path marker = BrowsersFolder() / browserMarker(installation.Cli);
    if (!files::exists(marker)) installBrowser(context, installation, marker, logger);
  }
  return installation;
}

}  // namespace qm::trawl::playwright
