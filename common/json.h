// JSON values, their reader and their writer. Objects keep their members in order.
//
// Build an object as Object{{"ok", true}}, but a single value with parentheses: Value{x} is an
// array of one element. Object::erase reorders members; stable_erase does not.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

namespace qm::json {

using Value = boost::json::value;
using Object = boost::json::object;
using Array = boost::json::array;

// Reading

class ParseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads strict JSON in UTF-8, nested at most 512 deep. Of repeated keys the last value holds.
Value parse(std::string_view text);

// Nothing when `text` is not JSON, or is JSON but not an object.
std::optional<Object> parse_object(std::string_view text);

// The file's value; null when it is missing, unreadable or not JSON.
Value load(const std::filesystem::path& path);

// Writing

struct Style {
  bool spaced = false;        // a blank after each comma and colon
  bool ascii_only = false;    // all else as \u escapes
  bool marked_reals = false;  // the real number 4 as 4.0
  int indent = 0;             // when above 0: each element on a line of its own, so deep
};

inline constexpr Style COMPACT{};
inline constexpr Style SPACED{.spaced = true, .marked_reals = true};
inline constexpr Style SPACED_ASCII{.spaced = true, .ascii_only = true, .marked_reals = true};
// Two-space indentation, a blank after each colon, no final line feed; empty lists stay [].
inline constexpr Style INDENTED{.indent = 2};

// Always valid JSON: bytes that are not UTF-8 become U+FFFD, numbers that are not finite null.
std::string write(const Value& value, Style style);

// Looking into values of unknown shape

// The member `key`; null when it is absent or `value` is no object.
const Value& member(const Object& object, std::string_view key);
const Value& member(const Value& value, std::string_view key);

// The elements of an array; none for anything else.
const Array& elements(const Value& value);

// False for null, false, zero, and an empty text, array or object.
bool is_set(const Value& value);

// A text as it is, null as the empty text, and anything else as JSON.
std::string to_text(const Value& value);

// The value of a number of any kind; nothing for anything else.
std::optional<double> to_real(const Value& value);

// Making values

template <class T>
Value or_null(const std::optional<T>& value) {
  return value ? Value(*value) : Value();
}

template <class Range>
Array array_of(const Range& values) {
  Array array;
  for (const auto& value : values) array.emplace_back(value);
  return array;
}

}  // namespace qm::json
