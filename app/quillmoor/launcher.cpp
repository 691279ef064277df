#include "app/quillmoor/launcher.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include <fmt/core.h>
#include <unistd.h>

#include "app/oscompat/oscompat.h"
#include "app/server/api/handler.h"
#include "app/server/core/app.h"
#include "app/server/startup/server.h"
#include "common/env.h"
#include "common/error.h"
#include "common/files.h"
#include "common/http_client.h"
#include "common/number.h"
#include "common/process.h"
#include "common/socket.h"
#include "common/text.h"

namespace qm::launcher {
namespace {

constexpr Duration PROBE_TIMEOUT = 2s;
constexpr Duration START_TIMEOUT = 15s;
// An older copy waits up to 30 seconds for its running job before it lets the port go.
constexpr Duration HAND_OVER_TIMEOUT = 40s;
constexpr Duration POLL_EVERY = 100ms;

// What is on a candidate port.
enum class Found { free, taken, older_copy, current_copy };

std::optional<std::vector<long>> version_parts(std::string_view version) {
  std::vector<long> parts;
  for (const std::string_view part : text::split(version, ".")) {
    const std::optional<std::int64_t> number = number::parse_integer(part);
    if (!number || *number < 0) return std::nullopt;
    parts.push_back(static_cast<long>(*number));
  }
  return parts;
}

std::string address(int port) { return fmt::format("http://{}:{}/", core::HOST, port); }

// The identity of the copy of the app that answers on the port, if one does.
std::optional<json::Object> ask_identity(int port) {
  try {
    const http::Response response = http::send({.url = address(port) + "api/about",
                                                .idle_timeout = PROBE_TIMEOUT,
                                                .total_timeout = PROBE_TIMEOUT,
                                                .follow_redirects = false});
    std::optional<json::Object> identity = json::parse_object(response.body);
    if (response.ok() && identity && json::member(*identity, "product") == "quillmoor") {
      return identity;
    }
  } catch (const http::TransportError&) {
  }
  return std::nullopt;
}

bool port_free(int port) {
  try {
    tcp::Listener probe(core::HOST, port);
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

Found look_at(int port) {
  if (const std::optional<json::Object> identity = ask_identity(port)) {
    const json::Value& version = json::member(*identity, "app_version");
    return version.is_string() && is_older(version.get_string(), core::APP_VERSION)
               ? Found::older_copy
               : Found::current_copy;
  }
  return port_free(port) ? Found::free : Found::taken;
}

bool wait_until(const std::function<bool()>& condition, Duration timeout) {
  Clock& clock = Clock::system();
  const Instant deadline = clock.monotonic() + timeout;
  while (!condition()) {
    if (clock.monotonic() >= deadline) return false;
    clock.sleep(POLL_EVERY);
  }
  return true;
}

// Asks an older copy to quit, even while it scrapes: its job continues in this one.
bool hand_over(int port) {
  try {
    http::send({.method = "POST",
                .url = address(port) + "api/quit",
                .headers = {{"X-Requested-With", std::string(api::REQUEST_MARKER)},
                            {"Content-Type", "application/json"}},
                .body = R"({"force": true})",
                .idle_timeout = PROBE_TIMEOUT,
                .follow_redirects = false});
  } catch (const http::TransportError&) {
    // It may be going already.
  }
  return wait_until([port] { return port_free(port); }, HAND_OVER_TIMEOUT);
}

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// The server, in this process. Its output goes to the app log unless a person watches it.
int serve_here() {
  const std::filesystem::path home = oscompat::app_home();
  std::filesystem::create_directories(home);
  const Descriptor log = files::open_for_append(home / "quillmoor.log");
  if (!(::isatty(STDOUT_FILENO) && env::get_or("QM_SERVE").empty())) {
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(log.get(), STDOUT_FILENO);
    ::dup2(log.get(), STDERR_FILENO);
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // So that system commands are found by name, by this process and its children.
  env::set("PATH", env::get_or("PATH") + ":/usr/bin:/bin:/usr/sbin:/sbin");
  const std::unique_ptr<core::App> app = core::load();
  startup::run_server(*app);
  return 0;
}

int launch(bool open_browser) {
  const std::vector<int> ports = candidate_ports(env::get("LEADS_PORT"), env::get("KD_PORT_BASE"));
  std::optional<int> chosen;
  for (const int port : ports) {
    const Found found = look_at(port);
    if (found == Found::current_copy) {
      say("Quillmoor is already running at " + address(port));
      if (open_browser) oscompat::open_url(address(port));
      return 0;
    }
    if (found == Found::older_copy && hand_over(port)) {
      chosen = port;
      break;
    }
    if (found == Found::free) {
      chosen = port;
      break;
    }
  }
  // With every port taken the server says so in the log.
  const int port = chosen.value_or(ports.front());
  env::set("LEADS_PORT", std::to_string(port));

  if (!env::get_or("KD_NO_BROWSER").empty()) return serve_here();

  const std::filesystem::path program = oscompat::program_path();
  process::Child server({.argv = {program.string()},
                         .environment = {{"QM_SERVE", "1"}, {"LEADS_PORT", std::to_string(port)}},
                         .new_session = true});
  server.detach();
  if (!wait_until([port] { return ask_identity(port).has_value(); }, START_TIMEOUT)) {
    const std::filesystem::path home = oscompat::app_home();
    std::filesystem::create_directories(home);
    files::open_for_append(home / "quillmoor.log")
        .write_all(
            fmt::format("launcher: server did not start on {} (cmd={})\n", port, program.string()));
    say("Quillmoor did not start; see " + (home / "quillmoor.log").string());
    return 1;
  }
  say("Quillmoor is running at " + address(port));
  if (open_browser) oscompat::open_url(address(port));
  return 0;
}

}  // namespace

std::vector<int> candidate_ports(const std::optional<std::string>& leads_port,
                                 const std::optional<std::string>& port_base) {
  if (leads_port) return {core::read_port(leads_port)};
  const std::optional<std::int64_t> base =
      number::parse_integer(text::trim(port_base.value_or("")));
  const int first =
      base && *base > 0 && *base < 65536 ? static_cast<int>(*base) : core::DEFAULT_PORT;
  std::vector<int> ports;
  for (int offset = 0; offset < PORT_CANDIDATES; ++offset) ports.push_back(first + offset);
  return ports;
}

bool is_older(std::string_view running, std::string_view ours) {
  const std::optional<std::vector<long>> theirs = version_parts(running);
  const std::optional<std::vector<long>> mine = version_parts(ours);
  return theirs && mine && *theirs < *mine;
}

int main(const std::vector<std::string>& arguments) {
  try {
    if (env::get_or("QM_SERVE") == "1") return serve_here();
    const bool updated =
        std::find(arguments.begin(), arguments.end(), "--updated") != arguments.end();
    return launch(!updated && env::get_or("KD_NO_BROWSER").empty());
  } catch (const std::exception& error) {
    std::fputs(fmt::format("Quillmoor: {}\n", describe(error)).c_str(), stderr);
    return 1;
  }
}

}  // namespace qm::launcher
