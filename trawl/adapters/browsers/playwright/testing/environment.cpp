#include "trawl/adapters/browsers/playwright/testing/environment.h"

#include <map>
#include <optional>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

#include "common/env.h"
#include "common/number.h"
#include "common/process.h"
#include "common/testing/paths.h"
#include "common/text.h"

namespace qm::trawl::playwright::testing {
namespace {

std::filesystem::path machineChromium() {
  for (const char* name : {"chromium", "chromium-browser", "google-chrome"}) {
    if (auto found = process::find_program(name)) return *found;
  }
  throw std::runtime_error("these tests need Chromium: run scripts/bootstrap.sh test");
}

// A process that ends while its file is read makes the read fail (ESRCH): it then tells nothing.
std::string readProcFile(const std::filesystem::path& path) {
  return files::try_read(path).value_or("");
}

struct ProcessInfo {
  pid_t parent = 0;
  std::string command;
};

std::map<pid_t, ProcessInfo> processes() {
  std::map<pid_t, ProcessInfo> all;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
    const std::string name = entry.path().filename().string();
    if (!text::all_digits(name)) continue;
    const std::string stat = readProcFile(entry.path() / "stat");
    // The command name in parentheses may hold blanks: the fields follow the last ")".
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    const std::string rest = stat.substr(close + 2);
    const std::vector<std::string_view> fields = text::split(rest, " ");
    if (fields.size() < 2) continue;
    ProcessInfo info;
    const std::optional<std::int64_t> parent = number::parse_integer(fields[1]);
    if (!parent) continue;
    info.parent = static_cast<pid_t>(*parent);
    info.command =
        text::replace_all(readProcFile(entry.path() / "cmdline"), std::string_view("\0", 1), " ");
    all[static_cast<pid_t>(number::parse_integer(name).value_or(0))] = info;
  }
  return all;
}

}  // namespace

std::filesystem::path MachineTemporary() {
  // Taken at the latest by the first environment, before it points TMPDIR into its own folder.
  static const std::filesystem::path machine = std::filesystem::temp_directory_path();
  return machine;
}

BrowserEnvironment::BrowserEnvironment() {
  for (const char* name : {"QM_BROWSER", "QM_DRIVER_DIR", "TMPDIR"})
    saved_.emplace_back(name, env::get(name));
  std::filesystem::create_directories(Temporary());
  const std::filesystem::path wrapper = folder_ / "chromium";
  files::replace(wrapper, "#!/bin/sh\nexec '" + machineChromium().string() +
                              "' '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1' "
                              "\"$@\"\n");
  ::chmod(wrapper.c_str(), 0755);
  env::set("QM_BROWSER", wrapper.string());
  env::set("QM_DRIVER_DIR", (test::build_dir() / "playwright-driver").string());
  env::set("TMPDIR", Temporary().string());
  const logging::Logger quiet([](std::string_view) {}, logging::Level::Error);
  try {
    installation_ = Install({}, quiet);
  } catch (const InstallError& error) {
    throw std::runtime_error(std::string("the browser tests install the driver from the npm "
                                         "registry once, and could not: ") +
                             error.what());
  }
}

BrowserEnvironment::~BrowserEnvironment() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      env::set(name, *value);
    } else {
      env::unset(name);
    }
  }
}

std::vector<pid_t> Descendants(pid_t root) {
  const std::map<pid_t, ProcessInfo> all = processes();
  std::vector<pid_t> found;
  std::vector<pid_t> parents = {root};
  while (!parents.empty()) {
    const pid_t parent = parents.back();
    parents.pop_back();
    for (const auto& [pid, info] : all) {
      if (info.parent == parent) {
        found.push_back(pid);
        parents.push_back(pid);
      }
    }
  }
  return found;
}

std::vector<pid_t> LaunchedBrowsers() {
  const std::map<pid_t, ProcessInfo> all = processes();
  std::vector<pid_t> browsers;
  for (const pid_t pid : Descendants()) {
    const auto self = all.find(pid);
    if (self == all.end()) continue;
    const ProcessInfo& info = self->second;
    const auto parent = all.find(info.parent);
    if (parent != all.end() && text::contains(parent->second.command, "run-driver") &&
        text::contains(info.command, "chrom")) {
      browsers.push_back(pid);
    }
  }
  return browsers;
}

}  // namespace qm::trawl::playwright::testing
