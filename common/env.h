// The process's environment variables.
#pragma once

#include <optional>
#include <string>

namespace qm::env {

// The variable's value, which may be empty; nothing when it is absent.
std::optional<std::string> get(const char* name);

// The variable's value, or `fallback` when it is absent or empty.
std::string get_or(const char* name, std::string fallback = {});

// Only safe while the process has a single thread.
void set(const char* name, const std::string& value);

// Removes the variable; only safe while the process has a single thread.
void unset(const char* name);

}  // namespace qm::env
