// The staged app, run as a user runs it, on a home folder and port of its own.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/http_client.h"
#include "common/json.h"
#include "common/process.h"

namespace qm::e2e {

// A home, a free port, and on PATH an `xdg-open` that only writes down what it is given.
class Machine {
 public:
  Machine();

  const std::filesystem::path& home() const { return home_; }
  int port() const { return port_; }
  std::filesystem::path log() const { return home_ / "quillmoor.log"; }
  // The addresses that were opened in a browser, one a line.
  std::string opened() const;

  // Starts the program (the staged app unless told otherwise) with this machine's environment.
  std::unique_ptr<process::Child> start(
      std::map<std::string, std::optional<std::string>> environment,
      std::vector<std::string> arguments = {}, std::optional<std::filesystem::path> program = {});

  // The server process alone, as the launcher starts it.
  std::unique_ptr<process::Child> serve(std::optional<std::filesystem::path> program = {}) {
    return start({{"QM_SERVE", "1"}}, {}, std::move(program));
  }

  http::Response get(const std::string& path) const;
  http::Response post(const std::string& path, std::string body) const;

  // Whether a copy of the app answers its identity on the port.
  bool answers() const;
  bool port_free() const;

 private:
  files::TempDir folder_;
  std::filesystem::path home_;
  std::filesystem::path tools_;
  int port_;
};

// A copy of the bundle in a folder of its own, for tests that change what lies beside the
// program.
class BundleCopy {
 public:
  BundleCopy();

  std::filesystem::path program() const { return macos() / "Quillmoor"; }
  std::filesystem::path macos() const { return folder_ / "Contents" / "MacOS"; }
  std::filesystem::path contents() const { return folder_ / "Contents"; }

 private:
  files::TempDir folder_;
};

}  // namespace qm::e2e
