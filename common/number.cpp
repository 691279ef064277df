#include "common/number.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>

#include "common/text.h"

namespace qm::number {
namespace {

using Limits = std::numeric_limits<std::int64_t>;

bool is_integer(std::string_view text) {
  const bool has_sign = text.starts_with('+') || text.starts_with('-');
  return text::all_digits(text.substr(has_sign ? 1 : 0));
}

}  // namespace

std::optional<std::int64_t> parse_integer(std::string_view text) {
  if (!is_integer(text)) return std::nullopt;
  if (text.starts_with('+')) text.remove_prefix(1);
  std::int64_t value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc{}) return std::nullopt;
  return value;
}

std::optional<std::int64_t> parse_saturated(std::string_view text) {
  if (!is_integer(text)) return std::nullopt;
  return parse_integer(text).value_or(text.starts_with('-') ? Limits::min() : Limits::max());
}

std::optional<double> parse_real(std::string_view text) {
  // strtod would also take blanks, hexadecimal numbers and words.
  if (text.empty() || text.find_first_not_of("0123456789+-.eE") != std::string_view::npos) {
    return std::nullopt;
  }
  const std::string terminated(text);
  char* end = nullptr;
  const double value = std::strtod(terminated.c_str(), &end);
  if (*end != '\0') return std::nullopt;
  return value;
}

std::int64_t truncate(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(Limits::max())) return Limits::max();
  if (value <= static_cast<double>(Limits::min())) return Limits::min();
  return static_cast<std::int64_t>(value);
}

std::int64_t round(double value) { return truncate(std::nearbyint(value)); }

double round(double value, int decimals) {
  // Scaling by a power of ten would round twice; decimal formatting is exact.
  return parse_real(fmt::format("{:.{}f}", value, decimals)).value_or(value);
}

std::string with_commas(std::int64_t value) {
  std::string digits = std::to_string(value);
  const std::size_t sign = value < 0 ? 1 : 0;
  for (std::size_t end = digits.size(); end > sign + 3; end -= 3) digits.insert(end - 3, ",");
  return digits;
}

}  // namespace qm::number
