#include "app/quillmoor/launcher.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <stdexcept>
#include <system_error>

#include <fmt/core.h>
#include <unistd.h>

#include "app/oscompat/oscompat.h"
#include "app/server/api/handler.h"
#include "app/server/core/app.h"
#include "app/server/core/say.h"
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

// Asks every port at once, so that one that holds a request unanswered delays none of the others.
std::optional<int> first_answering(const std::vector<int>& ports) {
  std::vector<std::future<bool>> answers;
  for (const int port : ports) {
    answers.push_back(
        std::async(std::launch::async, [port] { return ask_identity(port).has_value(); }));
  }
  std::optional<int> found;
  for (std::size_t i = 0; i < ports.size(); ++i) {
    if (answers[i].get() && !found) found = ports[i];
  }
  return found;
}

// Whether a server of this home is starting, serving or stopping in another process.
bool home_in_use(const std::filesystem::path& home) {
  try {
    return !files::Lock::try_acquire(startup::home_lock_path(home)).has_value();
  } catch (const std::system_error&) {
    return false;  // a home that cannot be used: the server says why
  }
}

void append_to_log(const std::filesystem::path& home, const std::string& line) {
  std::filesystem::create_directories(home);
  files::open_for_append(home / "quillmoor.log").write_all(line + "\n");
}

void report(const std::exception& error) {
  std::fputs(fmt::format("Quillmoor: {}\n", describe(error)).c_str(), stderr);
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

// Asks an older copy to quit, even while it scrapes: its job continues in this one. It has gone
// when its port is free and its process has ended.
bool hand_over(int port, const std::filesystem::path& home) {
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
  return wait_until([&] { return port_free(port) && !home_in_use(home); }, HAND_OVER_TIMEOUT);
}

// The server, in this process. Its output goes to the app log unless a person watches it.
[[noreturn]] void serve_here() {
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
  int status = 0;
  try {
    startup::run_server(*app);
  } catch (const std::exception& error) {
    report(error);
    status = 1;
  }
  // Threads outlive the server: the validator, requests in progress, an upload, a rebuild, a
  // worker still busy after its 30 seconds. They use the app and may hold its locks, so the
  // process ends here, without destroying it or waiting for them, and with it the hold on the
  // home. Nothing is lost: the log is flushed, every commit is in the database, and a transaction
  // still open rolls back.
  std::fflush(nullptr);
  std::_Exit(status);
}

int launch(bool open_browser) {
  const std::filesystem::path home = oscompat::app_home();
  const std::vector<int> ports = candidate_ports(env::get("LEADS_PORT"), env::get("KD_PORT_BASE"));
  std::optional<int> chosen;
  for (const int port : ports) {
    const Found found = look_at(port);
    if (found == Found::current_copy) {
      core::say("Quillmoor is already running at " + address(port));
      if (open_browser) oscompat::open_url(address(port));
      return 0;
    }
    if (found == Found::older_copy && hand_over(port, home)) {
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

  // A server that finds its home taken says so itself.
  if (!env::get_or("KD_NO_BROWSER").empty()) serve_here();

  if (home_in_use(home)) {
    // A server of this home is starting or stopping: it listens long before it answers and after
    // it has stopped answering, so its port seemed taken by another program. A second server would
    // run the same jobs: this launcher waits for it to answer, or to end.
    std::optional<int> running;
    wait_until([&] { return (running = first_answering(ports)) || !home_in_use(home); },
               START_TIMEOUT);
    if (running) {
      core::say("Quillmoor is already running at " + address(*running));
      if (open_browser) oscompat::open_url(address(*running));
      return 0;
    }
    if (home_in_use(home)) {
      append_to_log(home, fmt::format("launcher: another Quillmoor holds {} but does not answer",
                                      home.string()));
      core::say("Quillmoor did not answer; see " + (home / "quillmoor.log").string());
      return 1;
    }
  }

  const std::filesystem::path program = oscompat::program_path();
  process::Child server({.argv = {program.string()},
                         .environment = {{"QM_SERVE", "1"}, {"LEADS_PORT", std::to_string(port)}},
                         .new_session = true});
  server.detach();
  if (!wait_until([port] { return ask_identity(port).has_value(); }, START_TIMEOUT)) {
    append_to_log(
        home, fmt::format("launcher: server did not start on {} (cmd={})", port, program.string()));
    core::say("Quillmoor did not answer in time; see " + (home / "quillmoor.log").string());
    // A slow start (a recovery that waits for a left-over engine) still comes up on this port.
    if (open_browser) oscompat::open_url(address(port));
    return 1;
  }
  core::say("Quillmoor is running at " + address(port));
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
    if (env::get_or("QM_SERVE") == "1") serve_here();
    const bool updated =
        std::find(arguments.begin(), arguments.end(), "--updated") != arguments.end();
    return launch(!updated && env::get_or("KD_NO_BROWSER").empty());
  } catch (const std::exception& error) {
    report(error);
    return 1;
  }
}

}  // namespace qm::launcher
