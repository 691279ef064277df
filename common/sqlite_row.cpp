#include "common/sqlite_row.h"

#include <stdexcept>

#include <fmt/core.h>

#include "common/number.h"
#include "common/text.h"

namespace qm::sqlite {

std::int64_t Value::integer() const {
  if (const auto* value = std::get_if<std::int64_t>(&storage_)) return *value;
  return number::truncate(real());
}

double Value::real() const {
  if (const auto* value = std::get_if<double>(&storage_)) return *value;
  if (const auto* value = std::get_if<std::int64_t>(&storage_)) return static_cast<double>(*value);
  return number::parse_real(view()).value_or(0);
}

std::string Value::text() const {
  if (const auto* value = std::get_if<std::string>(&storage_)) return *value;
  return json::to_text(to_json());
}

std::string_view Value::view() const {
  const auto* value = std::get_if<std::string>(&storage_);
  return value != nullptr ? std::string_view(*value) : std::string_view();
}

std::optional<std::int64_t> Value::optional_integer() const {
  return is_null() ? std::nullopt : std::optional(integer());
}

std::optional<double> Value::optional_real() const {
  return is_null() ? std::nullopt : std::optional(real());
}

std::optional<std::string> Value::optional_text() const {
  return is_null() ? std::nullopt : std::optional(text());
}

json::Value Value::to_json() const {
  if (const auto* value = std::get_if<std::int64_t>(&storage_)) return *value;
  if (const auto* value = std::get_if<double>(&storage_)) return *value;
  return is_null() ? json::Value() : json::Value(view());
}

const Value& Row::operator[](std::string_view name) const {
  for (std::size_t column = 0; column < values_.size(); ++column) {
    if (text::equals_ignoring_case(names()[column], name)) return values_[column];
  }
  throw std::out_of_range(fmt::format("the result has no column {}", name));
}

json::Object Row::to_json() const {
  json::Object object(values_.size());
  for (std::size_t column = 0; column < values_.size(); ++column) {
    object[names()[column]] = values_[column].to_json();
  }
  return object;
}

}  // namespace qm::sqlite
