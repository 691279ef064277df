// Describing and wrapping exceptions.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace qm {

// "<type>: <message>", the type without its namespaces.
std::string describe(const std::exception& error);

// Inside a catch block: throws an error with the text `message` that keeps the one being handled
// as its cause.
[[noreturn]] void rethrow_as(const std::string& message);

// Inside a catch block: as `rethrow_as` with "<context>: <text of the error being handled>".
[[noreturn]] void rethrow_with_context(std::string_view context);

// The error that `error` wraps, or null.
std::exception_ptr cause_of(const std::exception& error);

// Whether `error`, or any error that it wraps, is an `E`.
template <class E>
bool caused_by(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const E&) {
    return true;
  } catch (const std::exception& other) {
    return caused_by<E>(cause_of(other));
  }
}

template <class E>
bool caused_by(const std::exception& error) {
  return dynamic_cast<const E*>(&error) != nullptr || caused_by<E>(cause_of(error));
}

// The text of a stored error; empty for null.
std::string message_of(const std::exception_ptr& error);

// Throws std::system_error for `errno`, reading "<action>: <the system's text>".
[[noreturn]] void throw_errno(const std::string& action);

}  // namespace qm
