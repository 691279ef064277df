#include "common/env.h"

#include <cstdlib>

#include "common/error.h"

namespace qm::env {

std::optional<std::string> get(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return value;
}

std::string get_or(const char* name, std::string fallback) {
  if (auto value = get(name); value && !value->empty()) return *value;
  return fallback;
}

void set(const char* name, const std::string& value) {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): the contract allows a single thread only.
  if (::setenv(name, value.c_str(), /*overwrite=*/1) != 0) {
    throw_errno(std::string("cannot set ") + name);
  }
}

void unset(const char* name) {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): the contract allows a single thread only.
  if (::unsetenv(name) != 0) throw_errno(std::string("cannot unset ") + name);
}

}  // namespace qm::env
