/*
 * Runs the engine inside a temporary folder and turns what it leaves there into values that a test
 * can compare. A test writes the inputs, then start() launches the engine with its log going to
 * engine.log, and run() adds a deadline to that. The readers go back to the disk or to /proc at
 * each call and cache nothing, so a test may call them between runs or while one is going on. The
 * folder's tmp directory is the engine's TMPDIR and also the mark by which leftovers() recognises
 * the processes of its runs.
 */
#include "tests/e2e/engine_harness.h"

#include <stdexcept>

#include <fcntl.h>
#include <gtest/gtest.h>

#include "common/csv.h"
#include "common/json.h"
#include "common/number.h"
#include "common/testing/paths.h"
#include "common/text.h"
#include "trawl/adapters/browsers/playwright/testing/environment.h"

namespace qm::test {
namespace {

// Empty for a process that has ended.
std::string readProcFile(const std::filesystem::path& path) {
  return files::try_read(path).value_or("");
}

}  // namespace

EngineFolder::EngineFolder(std::string mapsURL)
    : dir_(trawl::playwright::testing::MachineTemporary()), mapsURL_(std::move(mapsURL)) {
  std::filesystem::create_directories(dir_ / "tmp");
}

void EngineFolder::write(const std::string& name, const std::string& content) const {
  files::replace(dir_ / name, content);
}

std::unique_ptr<process::Child> EngineFolder::start(
    const std::vector<std::string>& arguments,
    const std::map<std::string, std::optional<std::string>>& environment,
    std::optional<int> output) const {
  // The command carries only the descriptor's number, so `log` has to stay open until the Child
  // has been constructed.
  const Descriptor log = files::open_for_append(dir_ / "engine.log");
  process::Command command;
  command.argv = {(bundle_dir() / "bin/quillmoor-engine").string()};
  command.argv.insert(command.argv.end(), arguments.begin(), arguments.end());
  command.directory = dir_.path();
  command.environment = {
      {"QM_MAPS_URL", mapsURL_}, {"DISABLE_TELEMETRY", "1"}, {"TMPDIR", (dir_ / "tmp").string()}};
  // This comes after the defaults, so a caller's entry replaces one of the same name. Replacing
  // TMPDIR would hide the run's processes from leftovers().
  for (const auto& [name, value] : environment) command.environment[name] = value;
  command.output = output.value_or(log.get());
  command.errors = log.get();
  command.new_session = true;
  return std::make_unique<process::Child>(command);
}

process::ExitStatus EngineFolder::run(
    const std::vector<std::string>& arguments, Duration timeout,
    const std::map<std::string, std::optional<std::string>>& environment) const {
  const std::unique_ptr<process::Child> engine = start(arguments, environment);
  const std::optional<process::ExitStatus> status = engine->wait_for(timeout);
  if (!status) {
    // ADD_FAILURE records the failure without leaving the function, so the engine is still stopped
    // and the test goes on with the status of that stop. The log is read before the stop and shows
    // how far the run had come.
    ADD_FAILURE() << "the engine did not end in time; its log:\n" << log();
    return engine->stop(5s);
  }
  return *status;
}

// Each run in the folder appends to the same file, so a search in this text can also match what an
// earlier run wrote.
std::string EngineFolder::log() const { return files::try_read(dir_ / "engine.log").value_or(""); }

std::vector<Row> EngineFolder::rows(const std::string& results) const {
  std::string text = files::try_read(dir_ / results).value_or("");
  // The engine may be writing the file, or a kill may have cut its last record.
  text.resize(csv::complete_end(text));
  csv::Reader reader(text);
  csv::Record record;
  std::vector<std::string> header;
  std::vector<Row> rows;
  while (reader.next(record)) {
    // The first record names the columns. Its names are copied because `record` is filled again by
    // the next call. A file that is missing or holds only the header gives no rows.
    if (header.empty()) {
      header.assign(record.begin(), record.end());
      continue;
    }
    if (record.size() != 36)
      throw std::runtime_error("a record of " + std::to_string(record.size()) + " fields");
    Row row;
    for (std::size_t i = 0; i < record.size(); ++i) row[header.at(i)] = std::string(record[i]);
    rows.push_back(std::move(row));
  }
  return rows;
}

// The state file is named after the results: raw.csv has raw.csv.resume.json. The ids go into a
// set, so their order in the file does not matter.
std::set<std::string> EngineFolder::completed(const std::string& results) const {
  std::set<std::string> ids;
  const json::Value state = json::load(dir_ / (results + ".resume.json"));
  for (const json::Value& id : json::elements(json::member(state, "completed_inputs"))) {
    ids.insert(json::to_text(id));
  }
  return ids;
}

std::map<std::string, double> EngineFolder::statistics() const {
  std::map<std::string, double> counts;
  const std::string lines = log();
  for (const std::string_view line : text::split(lines, "\n")) {
    const std::optional<json::Object> entry = json::parse_object(line);
    if (!entry || json::to_text(json::member(*entry, "message")) != "the run's jobs and places")
      continue;
    // The log may hold several runs, so each matching line discards the counts of the one before
    // and the last run wins. Lines that are not JSON objects, such as the help text, are skipped
    // above.
    counts.clear();
    for (const char* key : {"succeeded", "failed", "retried", "places"}) {
      // A count that is absent stays out of the map instead of becoming 0, so a comparison with a
      // full map notices it.
      if (const std::optional<double> count = json::to_real(json::member(*entry, key)))
        counts[key] = *count;
    }
  }
  return counts;
}

// The engine itself is among the results while it runs, because start() gives it the same TMPDIR
// that its children inherit.
std::vector<pid_t> EngineFolder::leftovers() const {
  const std::string marker = "TMPDIR=" + (dir_ / "tmp").string();
  std::vector<pid_t> found;
  // If /proc cannot be opened, the iterator starts at its end and the result is empty.
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
    const std::string name = entry.path().filename().string();
    if (!text::all_digits(name)) continue;
    const std::string environment = readProcFile(entry.path() / "environ");
    // The variables in environ are separated by NUL. The separator needs its explicit length of 1,
    // since a view made from the plain literal would stop at the NUL and be empty.
    for (const std::string_view variable : text::split(environment, std::string_view("\0", 1))) {
      if (variable.starts_with(marker)) {
        // A process that ended but was not reaped yet holds no environment any more.
        found.push_back(static_cast<pid_t>(number::parse_integer(name).value_or(0)));
        break;
      }
    }
  }
  return found;
}

std::string CommandOf(pid_t pid) {
  return readProcFile(std::filesystem::path("/proc") / std::to_string(pid) / "cmdline");
}

// The results go to raw.csv, the default name in rows() and completed(). With -resume among the
// arguments, a second run in the same folder continues from the first one's state.
std::vector<std::string> AppArguments(int depth, int concurrency) {
  return {"-input",
          "queries.txt",
          "-results",
          "raw.csv",
          "-resume",
          "-depth",
          std::to_string(depth),
          "-c",
          std::to_string(concurrency),
          "-lang",
          "en",
          "-exit-on-inactivity",
          "1m"};
}

}  // namespace qm::test
