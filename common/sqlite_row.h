// The values and rows of an SQLite database.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/json.h"

namespace qm::sqlite {

// NULL, an integer, a real number or a text. A blob reads as a text of its bytes.
class Value {
 public:
  using Storage = std::variant<std::monostate, std::int64_t, double, std::string>;

  // Implicit, so that a list of parameters reads as its values.
  Value() = default;
  Value(std::nullptr_t) {}
  Value(std::integral auto integer) : storage_(static_cast<std::int64_t>(integer)) {}
  Value(double real) : storage_(real) {}
  Value(std::string text) : storage_(std::move(text)) {}
  Value(std::string_view text) : storage_(std::string(text)) {}
  Value(const char* text) : storage_(std::string(text)) {}
  template <class T>
  Value(const std::optional<T>& value) : Value(value ? Value(*value) : Value()) {}

  bool is_null() const { return std::holds_alternative<std::monostate>(storage_); }

  // These convert between the types. NULL, like a text that is no number, is 0, false or empty.
  std::int64_t integer() const;
  double real() const;
  bool flag() const { return real() != 0; }
  std::string text() const;

  // The text without a copy; empty for the other types.
  std::string_view view() const;

  // These give nothing for NULL.
  std::optional<std::int64_t> optional_integer() const;
  std::optional<double> optional_real() const;
  std::optional<std::string> optional_text() const;

  json::Value to_json() const;

  const Storage& storage() const { return storage_; }
  bool operator==(const Value&) const = default;

 private:
  friend class Cursor;

  Storage storage_;
};

using Values = std::vector<Value>;

// One row of a result. It owns its values, so a copy may outlive its query.
class Row {
 public:
  // An unknown column throws std::out_of_range. Names ignore letter case.
  const Value& operator[](std::size_t column) const { return values_.at(column); }
  const Value& operator[](std::string_view name) const;

  const std::vector<std::string>& names() const { return *names_; }
  const Values& values() const { return values_; }

  // The columns by name, in result order.
  json::Object to_json() const;

 private:
  friend class Cursor;

  std::shared_ptr<const std::vector<std::string>> names_;
  Values values_;
};

}  // namespace qm::sqlite
