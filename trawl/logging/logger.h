// The engine's structured log: one JSON object a line, {"level", "time", "message", fields...},
// written whole with one write so that lines of several threads never mix. An error entry holds
// the exact text "level":"error".
//
// Secrets never reach the log: a text given to AddSecret is replaced by "***" wherever it appears
// in a line, and so is the password of any URL ("scheme://user:password@host").
//
// Threads: any thread may log; a logger and the loggers made from it with With share their sink
// and secrets.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/clock.h"
#include "common/json.h"

namespace qm::trawl::logging {

enum class Level { Debug, Info, Warn, Error };

struct Field {
  std::string Key;
  json::Value Value;
};

using Fields = std::vector<Field>;

// Takes one finished line, its line feed included.
using Sink = std::function<void(std::string_view line)>;

class Logger {
 public:
  // Writes to the descriptor (standard error by default). A failed write is dropped: losing a
  // log line must not stop the run.
  explicit Logger(int fd = 2, Level minimum = Level::Info, Clock& clock = Clock::system());
  Logger(Sink sink, Level minimum, Clock& clock = Clock::system());

  // A logger that adds `fields` to every entry, before the entry's own.
  Logger With(Fields fields) const;

  void Log(Level level, std::string_view message, const Fields& fields = {}) const;
  void Debug(std::string_view message, const Fields& fields = {}) const;
  void Info(std::string_view message, const Fields& fields = {}) const;
  void Warn(std::string_view message, const Fields& fields = {}) const;
  void Error(std::string_view message, const Fields& fields = {}) const;

  bool Enabled(Level level) const;

  // Texts that no line may show. Empty texts are ignored.
  void AddSecret(std::string secret) const;

 private:
  struct Shared;

  Logger(std::shared_ptr<Shared> shared, Fields fields)
      : shared_(std::move(shared)), fields_(std::move(fields)) {}

  std::shared_ptr<Shared> shared_;
  Fields fields_;
};

// The line as it may be shown: registered secrets and URL passwords replaced by "***".
std::string Redact(std::string_view text, const std::vector<std::string>& secrets);

// The "error" field of an entry: the error's text.
Field ErrorField(const std::exception_ptr& error);

}  // namespace qm::trawl::logging
