#include "trawl/logging/logger.h"

#include <cerrno>
#include <mutex>

#include <unistd.h>

#include "common/error.h"

namespace qm::trawl::logging {

struct Logger::Shared {
  Sink sink;
  Level minimum;
  Clock* clock;
  mutable std::mutex mutex;  // guards the secrets, and keeps lines whole in the sink
  std::vector<std::string> secrets;
};

namespace {

const char* levelName(Level level) {
  switch (level) {
    case Level::Debug:
      return "debug";
    case Level::Info:
      return "info";
    case Level::Warn:
      return "warn";
    case Level::Error:
      return "error";
  }
  return "info";
}

Sink descriptorSink(int fd) {
  return [fd](std::string_view line) {
    while (!line.empty()) {
      const ssize_t written = ::write(fd, line.data(), line.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return;
      line.remove_prefix(static_cast<std::size_t>(written));
    }
  };
}

// Replaces the password of every "scheme://user:password@" in `text`.
std::string redactUrlPasswords(std::string_view text) {
  std::string out;
  std::size_t done = 0;
  for (std::size_t scheme = text.find("://"); scheme != std::string_view::npos;
       scheme = text.find("://", scheme + 3)) {
    const std::size_t start = scheme + 3;
    // The authority ends at the first character that cannot be in it.
    std::size_t end = text.find_first_of("/?#\" \t\r\n\\", start);
    if (end == std::string_view::npos) end = text.size();
    if (end == start) continue;
    const std::size_t at = text.rfind('@', end - 1);
    if (at == std::string_view::npos || at < start) continue;
    const std::size_t colon = text.find(':', start);
    if (colon == std::string_view::npos || colon > at) continue;
    out.append(text.substr(done, colon + 1 - done)).append("***");
    done = at;
  }
  out.append(text.substr(done));
  return out;
}

void replaceAll(std::string& out, const std::string& secret) {
  for (std::size_t at = out.find(secret); at != std::string::npos; at = out.find(secret, at + 3)) {
    out.replace(at, secret.size(), "***");
  }
}

}  // namespace

std::string Redact(std::string_view text, const std::vector<std::string>& secrets) {
  std::string out = redactUrlPasswords(text);
  for (const std::string& secret : secrets) {
    // Both as it stands and as a JSON text shows it.
    std::string escaped = json::write(json::Value(secret), json::COMPACT);
    escaped = escaped.substr(1, escaped.size() - 2);
    replaceAll(out, secret);
    replaceAll(out, escaped);
  }
  return out;
}

Field ErrorField(const std::exception_ptr& error) {
  return {"error", json::Value(message_of(error))};
}

Logger::Logger(int fd, Level minimum, Clock& clock) : Logger(descriptorSink(fd), minimum, clock) {}

Logger::Logger(Sink sink, Level minimum, Clock& clock) : shared_(std::make_shared<Shared>()) {
  shared_->sink = std::move(sink);
  shared_->minimum = minimum;
  shared_->clock = &clock;
}

Logger Logger::With(Fields fields) const {
  Fields all = fields_;
  for (Field& field : fields) all.push_back(std::move(field));
  return Logger(shared_, std::move(all));
}

bool Logger::Enabled(Level level) const { return level >= shared_->minimum; }

void Logger::AddSecret(std::string secret) const {
  if (secret.empty()) return;
  // "***" holds no secret, so replacing can never make one appear.
  std::lock_guard lock(shared_->mutex);
  shared_->secrets.push_back(std::move(secret));
}

void Logger::Log(Level level, std::string_view message, const Fields& fields) const {
  if (!Enabled(level)) return;
  json::Object entry;
  entry["level"] = levelName(level);
  entry["time"] = format_utc(shared_->clock->now(), "%Y-%m-%dT%H:%M:%SZ");
  entry["message"] = message;
  // A field of the entry's own wins over a field of the logger's of the same name.
  for (const Fields* list : {&fields_, &fields}) {
    for (const Field& field : *list) {
      if (field.Key == "level" || field.Key == "time" || field.Key == "message") continue;
      entry[field.Key] = field.Value;
    }
  }
  std::string line = json::write(entry, json::COMPACT);
  std::lock_guard lock(shared_->mutex);
  line = Redact(line, shared_->secrets);
  line += '\n';
  shared_->sink(line);
}

void Logger::Debug(std::string_view message, const Fields& fields) const {
  Log(Level::Debug, message, fields);
}
void Logger::Info(std::string_view message, const Fields& fields) const {
  Log(Level::Info, message, fields);
}
void Logger::Warn(std::string_view message, const Fields& fields) const {
  Log(Level::Warn, message, fields);
}
void Logger::Error(std::string_view message, const Fields& fields) const {
  Log(Level::Error, message, fields);
}

}  // namespace qm::trawl::logging
