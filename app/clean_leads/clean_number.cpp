#include "app/clean_leads/clean_number.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "app/clean_leads/scan.h"
#include "common/number.h"
#include "common/text.h"
#include "common/utf8.h"

namespace qm::clean_leads {
namespace {

constexpr std::string_view THOUSANDS_MARKS[] = {" ", "'", "\u2019", "\u202f"};

// The size of the decimal digit (of any script) that starts `text`, or 0.
std::size_t digit_size(std::string_view text) {
  if (text.empty()) return 0;
  const utf8::Decoded next = utf8::decode(text);
  return next.valid && scan::is_digit(next.code_point) ? next.size : 0;
}

// The number of digits that start `text`, at most `most`, and the bytes they take.
std::pair<std::size_t, std::size_t> leading_digits(std::string_view text, std::size_t most) {
  std::size_t count = 0;
  std::size_t bytes = 0;
  while (count < most) {
    const std::size_t size = digit_size(text.substr(bytes));
    if (size == 0) break;
    ++count;
    bytes += size;
  }
  return {count, bytes};
}

std::size_t mark_size(std::string_view text, bool comma) {
  if (comma) return text.starts_with(',') ? 1 : 0;
  for (const std::string_view mark : THOUSANDS_MARKS) {
    if (text.starts_with(mark)) return mark.size();
  }
  return 0;
}

// Whether `text` is 1 to 3 digits and then one or more groups of a mark and 3 digits.
bool is_grouped(std::string_view text, bool comma) {
  auto [count, bytes] = leading_digits(text, 3);
  if (count == 0) return false;
  text.remove_prefix(bytes);
  if (text.empty()) return false;
  while (!text.empty()) {
    const std::size_t mark = mark_size(text, comma);
    if (mark == 0) return false;
    text.remove_prefix(mark);
    std::tie(count, bytes) = leading_digits(text, 3);
    if (count != 3) return false;
    text.remove_prefix(bytes);
  }
  return true;
}

// Whether `text` is digits, a comma and one or two digits.
bool has_decimal_comma(std::string_view text) {
  const auto [count, bytes] = leading_digits(text, text.size());
  if (count == 0 || !text.substr(bytes).starts_with(',')) return false;
  const std::string_view rest = text.substr(bytes + 1);
  const auto [decimals, decimal_bytes] = leading_digits(rest, 3);
  return (decimals == 1 || decimals == 2) && decimal_bytes == rest.size();
}

std::string without(std::string_view text, bool comma) {
  std::string out;
  while (!text.empty()) {
    if (const std::size_t mark = mark_size(text, comma)) {
      text.remove_prefix(mark);
      continue;
    }
    out += text.front();
    text.remove_prefix(1);
  }
  return out;
}

bool is_word(std::string_view text, std::string_view word) {
  return text::equals_ignoring_case(text, word);
}

// A decimal number as a programming language reads one: blanks around it, a sign, digits of any
// script with single underscores between them, a point, an exponent, or inf, infinity or nan.
std::optional<double> read_real(std::string_view text) {
  // Most ratings and counts are plain ASCII decimals.
  if (!text.empty() && text.size() < 32 && text::is_ascii_digit(text.back()) &&
      std::ranges::all_of(text, [](char c) { return text::is_ascii_digit(c) || c == '.'; })) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc{} && end == text.data() + text.size()) return value;
    return std::nullopt;
  }
  text = text::trim(text);
  std::string_view unsigned_part = text;
  if (unsigned_part.starts_with('+') || unsigned_part.starts_with('-')) {
    unsigned_part.remove_prefix(1);
  }
  const bool negative = text.starts_with('-');
  if (is_word(unsigned_part, "inf") || is_word(unsigned_part, "infinity")) {
    constexpr double INF = std::numeric_limits<double>::infinity();
    return negative ? -INF : INF;
  }
  if (is_word(unsigned_part, "nan")) return std::numeric_limits<double>::quiet_NaN();

  std::string ascii;
  bool after_digit = false;
  while (!text.empty()) {
    const utf8::Decoded next = utf8::decode(text);
    const std::optional<int> digit = next.valid ? scan::digit_value(next.code_point) : std::nullopt;
    text.remove_prefix(next.size);
    if (digit) {
      ascii += static_cast<char>('0' + *digit);
      after_digit = true;
    } else if (next.code_point == '_') {
      if (!after_digit || digit_size(text) == 0) return std::nullopt;
      after_digit = false;
    } else if (next.code_point < 0x80) {
      ascii += static_cast<char>(next.code_point);
      after_digit = false;
    } else {
      return std::nullopt;
    }
  }
  return number::parse_real(ascii);
}

}  // namespace

std::string clean_number(std::string_view raw) {
  const std::string_view stripped = text::strip(text::trim(raw), "()");
  std::string normal = utf8::is_ascii(stripped) ? std::string(stripped) : text::nfkc(stripped);
  if (is_grouped(normal, false)) {
    normal = without(normal, false);
  } else if (is_grouped(normal, true)) {
    normal = without(normal, true);
  } else if (has_decimal_comma(normal)) {
    normal[normal.find(',')] = '.';
  }
  const std::optional<double> value = read_real(normal);
  if (!value) return std::string(raw);
  if (!std::isfinite(*value)) return {};
  // The general format of printf's %g: six significant digits.
  std::array<char, 32> digits{};
  const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), *value,
                                     std::chars_format::general, 6);
  return std::string(digits.data(), written.ptr);
}

}  // namespace qm::clean_leads
