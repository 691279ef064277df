/*
 * Gives an end-to-end test a machine of its own: a temporary folder, a port and a fake browser
 * opener, with the staged program launched against them. The constructor picks the port once;
 * start() hands it to the program, and get(), post(), answers() and port_free() all use that same
 * number over loopback. start() returns without waiting for the server, so callers poll answers()
 * before sending requests. BundleCopy supplies a changeable bundle whose program can be passed to
 * start().
 */
#include "tests/e2e/running_app.h"

#include "common/env.h"
#include "common/socket.h"
#include "common/testing/loopback.h"
#include "common/testing/paths.h"

namespace qm::e2e {

// The launcher looks at ten ports from KD_PORT_BASE: a server of another test on any of them
// would be taken for this machine's.
constexpr int LAUNCHER_PORTS = 10;

Machine::Machine()
    : home_(folder_ / "home"), tools_(folder_ / "tools"), port_(test::free_ports(LAUNCHER_PORTS)) {
  std::filesystem::create_directories(tools_);
  const auto opener = tools_ / "xdg-open";
  // Writes beside itself by way of $0, so opened() finds the list without any extra setting.
  files::replace(opener, "#!/bin/sh\necho \"$1\" >> \"$(dirname \"$0\")/opened\"\n");
  // Without the execute bit, the PATH search would pass over this script to a real xdg-open.
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
}

std::string Machine::opened() const { return files::try_read(tools_ / "opened").value_or(""); }

std::unique_ptr<process::Child> Machine::start(
    std::map<std::string, std::optional<std::string>> environment,
    std::vector<std::string> arguments, std::optional<std::filesystem::path> program) {
  // try_emplace leaves an entry from the caller alone: serve() passes QM_SERVE as "1", and the
  // nullopt below does not replace it.
  environment.try_emplace("KD_HOME", home_.string());
  environment.try_emplace("LEADS_PORT", std::to_string(port_));
  environment.try_emplace("PATH", tools_.string() + ":" + env::get_or("PATH"));
  environment.try_emplace("QM_SERVE", std::nullopt);
  environment.try_emplace("KD_NO_BROWSER", std::nullopt);
  environment.try_emplace("KD_DATA", std::nullopt);
  // Whatever the app asks of Maps, and its test of being online, stays on this machine.
  environment.try_emplace("QM_MAPS_URL", "http://127.0.0.1:9");
  arguments.insert(arguments.begin(), program.value_or(test::bundle_dir() / "Quillmoor").string());
  return std::make_unique<process::Child>(
      process::Command{.argv = std::move(arguments), .environment = std::move(environment)});
}

http::Response Machine::get(const std::string& path) const {
  return http::send({.url = "http://127.0.0.1:" + std::to_string(port_) + path,
                     .idle_timeout = 30s,
                     .follow_redirects = false});
}

http::Response Machine::post(const std::string& path, std::string body) const {
  return http::send({.method = "POST",
                     .url = "http://127.0.0.1:" + std::to_string(port_) + path,
                     .headers = {{"X-Requested-With", "tarn-leads"}},
                     .body = std::move(body),
                     .idle_timeout = 30s,
                     .follow_redirects = false});
}

// A refused connection or a body that is not JSON counts as "not yet", which makes this usable for
// polling during startup.
bool Machine::answers() const {
  try {
    const http::Response response = get("/api/about");
    return response.ok() && json::member(json::parse(response.body), "product") == "quillmoor";
  } catch (const std::exception&) {
    return false;
  }
}

// Tests by binding the port itself, so a listener that accepts but never answers still counts as
// taken.
bool Machine::port_free() const {
  try {
    const tcp::Listener probe(tcp::LOOPBACK, port_);
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

BundleCopy::BundleCopy() {
  std::filesystem::create_directories(macos() / "data");
  std::filesystem::create_directories(macos() / "static");
  std::filesystem::copy_file(test::bundle_dir() / "Quillmoor", program());
  std::filesystem::permissions(program(), std::filesystem::perms::owner_all);
  files::replace(macos() / "data" / "areas.json", "{}");
}

}  // namespace qm::e2e
