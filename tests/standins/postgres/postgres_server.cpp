/*
 * Runs `initdb`, `pg_ctl` and `psql` as child processes to make a cluster, start it and load the
 * schema, in that order. They all go through `run`, which changes to the user postgres when the
 * test is root and turns a failure into an exception. `start` and `stop` may alternate: data
 * folder and port stay the same, so the data and `dsn` outlast a restart.
 */
#include "tests/standins/postgres/postgres_server.h"

#include <stdexcept>
#include <vector>

#include <fmt/core.h>
#include <pwd.h>
#include <unistd.h>

#include "common/files.h"
#include "common/process.h"
#include "common/testing/loopback.h"
#include "common/testing/paths.h"

namespace qm::standin {
namespace {

std::filesystem::path serverBin() {
  const std::optional<std::filesystem::path> pgCtl = process::find_program("pg_ctl");
  // A `pg_ctl` on the path can be a link; resolving it gives the real folder, where `initdb` and
  // `psql` are taken from too.
  if (pgCtl) return std::filesystem::canonical(*pgCtl).parent_path();
  for (const char* folder : {"/usr/lib/postgresql/15/bin", "/usr/lib/postgresql/16/bin"}) {
    if (std::filesystem::exists(std::filesystem::path(folder) / "pg_ctl")) return folder;
  }
  throw std::runtime_error("no PostgreSQL server is installed: run scripts/bootstrap.sh test");
}

// As root the server runs as postgres, who must reach its folder: the test's own temporary folder
// may be closed to others.
std::filesystem::path serverParent() {
  return ::geteuid() == 0 ? std::filesystem::path("/tmp") : std::filesystem::temp_directory_path();
}

}  // namespace

PostgresServer::PostgresServer()
    : folder_(serverParent()), bin_(serverBin()), port_(test::free_port()) {
  if (::geteuid() == 0) {
    // The reentrant form: the test may have other threads that look up users.
    passwd entry{};
    passwd* user = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwnam_r("postgres", &entry, buffer.data(), buffer.size(), &user) != 0 || !user) {
      throw std::runtime_error("running as root needs the user postgres");
    }
    // Must be done before `initdb`, which writes into this folder as postgres.
    std::filesystem::permissions(folder_.path(), std::filesystem::perms::owner_all);
    if (::chown(folder_.path().c_str(), user->pw_uid, user->pw_gid) != 0) {
      throw std::runtime_error("cannot hand the server's folder to postgres");
    }
  }
  run({(bin_ / "initdb").string(), "-D", (folder_ / "data").string(), "-A", "trust", "-U",
       "postgres", "-E", "UTF8", "--locale=C", "--no-sync"});
  start();
  // Read here: as root, the server's user may not reach the source tree (a clone in /root).
  psql(files::read(test::source_dir() / "engine/postgres/schema.sql"));
}

PostgresServer::~PostgresServer() {
  try {
    stop();
  } catch (const std::exception&) {
    // The folder goes all the same.
  }
}

std::string PostgresServer::dsn() const {
  return fmt::format("postgres://postgres@127.0.0.1:{}/postgres?sslmode=disable", port_);
}

void PostgresServer::start() {
  // `-w` waits until the server takes connections, so `psql` can follow at once. The Unix socket
  // goes into the server's own folder. With durability switched off, commits do not wait for the
  // disk, but a crash of the machine can ruin the data.
  run({(bin_ / "pg_ctl").string(), "-D", (folder_ / "data").string(), "-l",
       (folder_ / "server.log").string(), "-w", "-o",
       fmt::format("-p {} -k {} -c listen_addresses=127.0.0.1 -c fsync=off "
                   "-c synchronous_commit=off -c full_page_writes=off -c max_connections=200",
                   port_, folder_.path().string()),
       "start"});
  running_ = true;
}

void PostgresServer::stop() {
  if (!running_) return;
  // Cleared first, so that the destructor does not repeat a stop that failed.
  running_ = false;
  run({(bin_ / "pg_ctl").string(), "-D", (folder_ / "data").string(), "-m", "fast", "-w", "stop"});
}

std::string PostgresServer::psql(const std::string& sql) const {
  // No startup file is read and only bare values are printed: "select 1" gives "1" and a line
  // break.
  return run({(bin_ / "psql").string(), "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-d",
              dsn(), "-c", sql});
}

std::string PostgresServer::run(std::vector<std::string> argv) const {
  if (::geteuid() == 0) argv.insert(argv.begin(), {"runuser", "-u", "postgres", "--"});
  // The test's own working folder may be closed to postgres.
  process::Command command{.argv = argv, .directory = folder_.path()};
  const process::Outcome outcome = process::run(command, 120s);
  if (!outcome.status.ok()) {
    throw std::runtime_error(
        fmt::format("{} failed: {}{}", argv.front(), outcome.output, outcome.errors));
  }
  return outcome.output;
}

}  // namespace qm::standin
