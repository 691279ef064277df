#include "engine/runner/resume/resume.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <fmt/core.h>
#include <stdlib.h>
#include <unistd.h>

#include "common/descriptor.h"
#include "common/error.h"
#include "common/files.h"
#include "common/json.h"
#include "common/text.h"

namespace qm::resume {

fs::path StatePath(const fs::path& results) {
  fs::path path = results;
  path += ".resume.json";
  return path;
}

State Load(const fs::path& path) {
  const std::optional<std::string> content = files::try_read(path);
  State state;
  if (!content || text::trim(*content).empty()) {
    if (!content && files::exists(path)) throw StateError("cannot read " + path.string());
    return state;
  }
  json::Value value;
  try {
    value = json::parse(*content);
  } catch (const json::ParseError& error) {
    throw StateError(fmt::format("invalid resume state {}: {}", path.string(), error.what()));
  }
  if (!value.is_object()) throw StateError("invalid resume state " + path.string());
  const json::Value& version = json::member(value, "version");
  const std::optional<double> number = json::to_real(version);
  if (!number || *number != 1) {
    throw StateError(fmt::format("unsupported resume state version: {}",
                                 static_cast<long long>(number.value_or(0))));
  }
  for (const json::Value& id : json::elements(json::member(value, "completed_inputs"))) {
    if (!id.is_string()) throw StateError("invalid resume state " + path.string());
    if (!id.as_string().empty()) state.CompletedInputs.emplace(id.as_string());
  }
  return state;
}

std::string Format(const State& state) {
  json::Array ids;
  for (const std::string& id : state.CompletedInputs) ids.emplace_back(id);
  const json::Object value{{"version", 1}, {"completed_inputs", std::move(ids)}};
  return json::write(value, json::INDENTED) + "\n";
}

void Save(const fs::path& path, const State& state) {
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  std::string name = (folder / ".resume-XXXXXX.tmp").string();
  // mkstemps makes the file with permissions 0600.
  const Descriptor file(::mkstemps(name.data(), 4));
  if (!file) throw_errno("cannot make a file in " + folder.string());
  try {
    file.write_all(Format(state));
    file.sync();
    fs::rename(name, path);
  } catch (...) {
    ::unlink(name.c_str());
    rethrow_with_context("cannot save " + path.string());
  }
  const Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir) ::fsync(dir.get());
}

}  // namespace qm::resume
