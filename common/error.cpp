/*
 * Wraps errors so that the text grows outwards while the cause stays reachable: rethrow_as throws
 * an Error around the exception being handled, and cause_of takes it out again.
 */
#include "common/error.h"

#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <typeinfo>

#include <boost/core/demangle.hpp>
#include <fmt/core.h>

namespace qm {
namespace {

// The default constructor of std::nested_exception captures the current exception, so an Error
// made outside a catch block would have no cause.
class Error : public std::runtime_error, public std::nested_exception {
 public:
  using std::runtime_error::runtime_error;
};

std::string short_type_name(const std::exception& error) {
  std::string name = boost::core::demangle(typeid(error).name());
  // Template arguments go first, as they may hold colons themselves: a::B<c::D> becomes a::B, then
  // B.
  name = name.substr(0, name.find_first_of("<["));
  return name.substr(name.rfind(':') + 1);  // npos + 1 is 0
}

}  // namespace

std::string describe(const std::exception& error) {
  return fmt::format("{}: {}", short_type_name(error), error.what());
}

void rethrow_as(const std::string& message) { throw Error(message); }

void rethrow_with_context(std::string_view context) {
  rethrow_as(fmt::format("{}: {}", context, message_of(std::current_exception())));
}

std::exception_ptr cause_of(const std::exception& error) {
  const auto* wrapper = dynamic_cast<const std::nested_exception*>(&error);
  return wrapper != nullptr ? wrapper->nested_ptr() : nullptr;
}

std::string message_of(const std::exception_ptr& error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& thrown) {
    return thrown.what();
  }
}

void throw_errno(const std::string& action) {
  const int code = errno;
  throw std::system_error(code, std::generic_category(), action);
}

}  // namespace qm
