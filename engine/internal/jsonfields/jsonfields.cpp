/*
 * Reads typed values out of a JSON object by key. Each typed reader looks its value up through
 * Member, turns null into an empty value and throws when the type is wrong. The object is held by
 * reference, so it must outlive the reader and the references that Member gives.
 */
#include "engine/internal/jsonfields/jsonfields.h"

#include <limits>
#include <stdexcept>

#include <fmt/core.h>

#include "common/text.h"

namespace qm::jsonfields {

const json::Value& Fields::Member(std::string_view key) const {
  // Static, so that the reference returned for a missing key stays valid after the call.
  static const json::Value NONE;
  for (const auto& member : object_) {
    if (text::equals_ignoring_case(member.key(), key)) return member.value();
  }
  return NONE;
}

std::string Fields::Text(std::string_view key) const {
  const json::Value& value = Member(key);
  if (value.is_null()) return {};
  if (!value.is_string()) throw std::invalid_argument(fmt::format("{} must be a text", key));
  return std::string(value.get_string());
}

std::int64_t Fields::Integer(std::string_view key) const {
  const json::Value& value = Member(key);
  if (value.is_null()) return 0;
  if (!value.is_int64()) throw std::invalid_argument(fmt::format("{} must be a whole number", key));
  return value.get_int64();
}

// Integer has already checked the type, so this only narrows: with a 32-bit int, 2147483647 passes
// and 2147483648 is refused.
int Fields::Int(std::string_view key) const {
  const std::int64_t value = Integer(key);
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
    throw std::invalid_argument(fmt::format("{} is out of range", key));
  }
  return static_cast<int>(value);
}

bool Fields::Flag(std::string_view key) const {
  const json::Value& value = Member(key);
  if (value.is_null()) return false;
  if (!value.is_bool()) throw std::invalid_argument(fmt::format("{} must be true or false", key));
  return value.get_bool();
}

std::vector<std::string> Fields::Texts(std::string_view key) const {
  std::vector<std::string> values;
  const json::Value& value = Member(key);
  if (value.is_null()) return values;
  const auto refuse = [&] {
    return std::invalid_argument(fmt::format("{} must be a list of texts", key));
  };
  if (!value.is_array()) throw refuse();
  for (const json::Value& element : value.get_array()) {
    // A null element is refused too, although a null in place of the whole list gives an empty
    // one.
    if (!element.is_string()) throw refuse();
    values.emplace_back(element.get_string());
  }
  return values;
}

}  // namespace qm::jsonfields
