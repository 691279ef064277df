// The resume state of a file run, `<results>.resume.json`:
//   {"version": 1, "completed_inputs": [ids]}
// It lists the query lines that are done: searched, with every place that their search found
// written to the results file.
#pragma once

#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qm::resume {

namespace fs = std::filesystem;

class StateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct State {
  std::set<std::string> CompletedInputs;
};

// `<results>.resume.json`.
fs::path StatePath(const fs::path& results);

// A missing or empty file is a state with nothing done. Throws StateError for a file that is not
// such an object, or "unsupported resume state version: <n>" for another version. Empty ids are
// left out; any indentation is accepted.
State Load(const fs::path& path);

// The text of the file: ids sorted, two-space indentation, a final line feed.
std::string Format(const State& state);

// Replaces the file in one step, through ".resume-*.tmp" beside it (permissions 0600, synced to
// disk before the move). Throws std::system_error; the old file then stays.
void Save(const fs::path& path, const State& state);

}  // namespace qm::resume
