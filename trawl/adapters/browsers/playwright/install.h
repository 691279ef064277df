// Installing the Playwright driver, and a browser for it when the machine has none.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>

#include "common/context.h"
#include "trawl/logging/logger.h"

namespace qm::trawl::playwright {

namespace fs = std::filesystem;

// The driver that a build that is not packaged installs with the machine's npm. A packaged
// bundle carries its own driver and Node.js, pinned by the packaging.
inline constexpr const char* DRIVER_VERSION = "1.61.1";

// The driver cannot be had; the text says what the user can do about it.
class InstallError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Installation {
  fs::path Node;     // the node program
  fs::path Cli;      // the driver's cli.js
  fs::path Browser;  // the browser program; empty when the driver's own is used
};

// The driver that ships in the bundle that the running program lies in: Contents/MacOS/driver,
// with `node` and node_modules/playwright-core. Nothing when there is no such folder; throws
// InstallError when it is there but incomplete.
std::optional<Installation> BundledDriver();

// Where the driver is installed when the bundle carries none, and the browser it downloads when it
// has to: QM_DRIVER_DIR, else "quillmoor/driver" in the user's cache folder
// (XDG_CACHE_HOME, else ~/.cache; ~/Library/Caches on macOS).
fs::path DriverFolder();

// Where the driver keeps the browser that it downloads, when it had to; the bundled driver too.
fs::path BrowsersFolder();

// The browser to drive: QM_BROWSER, else chromium or chrome on PATH or in its usual place.
std::optional<fs::path> FindBrowser();

// Makes sure that a driver is there: the bundle's own, else one installed in DriverFolder with the
// machine's npm from an embedded lock file (logging "Downloading driver" first). Then makes sure
// that a browser is there, having the driver download one only when FindBrowser finds none (logging
// "Downloading browsers..." and "Downloaded browsers successfully"). Safe when several processes do
// it at once: they take turns on a lock file in the driver folder, which is made only when
// something is installed. Throws InstallError, and the cause of `context` when that ends first,
// which also stops the download.
Installation Install(const Context& context, const logging::Logger& logger);

}  // namespace qm::trawl::playwright
