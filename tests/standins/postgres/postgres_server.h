// A throw-away PostgreSQL server for tests: a new cluster in a temporary folder, listening on
// 127.0.0.1 at a free port, with the database mode's tables loaded. It is stopped and removed
// with the object. As root, the server runs as the user postgres, since initdb refuses root.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/files.h"

namespace qm::standin {

class PostgresServer {
 public:
  PostgresServer();
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;
  ~PostgresServer();

  std::string dsn() const;
  void stop();
  void start();
  // Runs SQL with psql; throws with psql's output when it fails. Gives what psql printed.
  std::string psql(const std::string& sql) const;

 private:
  std::string run(std::vector<std::string> argv) const;

  files::TempDir folder_;
  std::filesystem::path bin_;
  int port_;
  bool running_ = false;
};

}  // namespace qm::standin
