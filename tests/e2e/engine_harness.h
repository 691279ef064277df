// Runs the staged quillmoor-engine in a folder of its own, against the Maps stand-in, and reads
// what it leaves there.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sys/types.h>

#include "common/files.h"
#include "common/process.h"

namespace qm::test {

using Row = std::map<std::string, std::string>;

class EngineFolder {
 public:
  // `mapsURL` is the stand-in's.
  explicit EngineFolder(std::string mapsURL);

  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return dir_ / name; }

  void write(const std::string& name, const std::string& content) const;

  // The engine with `arguments`, in the folder, in a session of its own; its errors, and its
  // output unless `output` names another descriptor, are appended to engine.log. `environment` is
  // added to the test's own.
  std::unique_ptr<process::Child> start(
      const std::vector<std::string>& arguments,
      const std::map<std::string, std::optional<std::string>>& environment = {},
      std::optional<int> output = {}) const;

  // Runs it to its end; a run that outlasts `timeout` fails the test.
  process::ExitStatus run(
      const std::vector<std::string>& arguments, Duration timeout = 240s,
      const std::map<std::string, std::optional<std::string>>& environment = {}) const;

  std::string log() const;
  // The whole records of raw.csv by their header, the last one that is still being written, or
  // that a kill cut, left out; throws when a record has not 36 fields.
  std::vector<Row> rows(const std::string& results = "raw.csv") const;
  std::set<std::string> completed(const std::string& results = "raw.csv") const;
  // What the last run logged of its jobs and places: "succeeded", "failed", "retried" and
  // "places"; empty when it logged none.
  std::map<std::string, double> statistics() const;

  // The processes, anywhere on the machine, that the engine's runs started (their TMPDIR is
  // this folder's).
  std::vector<pid_t> leftovers() const;

 private:
  files::TempDir dir_;
  std::string mapsURL_;
};

// The command line of a process, its arguments separated by NUL.
std::string CommandOf(pid_t pid);

// The arguments with which the app runs the engine.
std::vector<std::string> AppArguments(int depth = 5, int concurrency = 3);

}  // namespace qm::test
