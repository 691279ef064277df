// Stepping over characters of UTF-8 text from either end, for the hand-written readers of
// phones and addresses. Invalid bytes count as characters of no class.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "common/text.h"
#include "common/utf8.h"

namespace qm::clean_leads::scan {

// The last character of `text`; nothing when it is empty or ends in invalid bytes.
inline std::optional<utf8::Decoded> last_character(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::size_t start = text.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  const utf8::Decoded last = utf8::decode(text.substr(start));
  if (!last.valid || start + last.size != text.size()) return std::nullopt;
  return last;
}

// The first character of `text`; nothing when it is empty or starts with invalid bytes.
inline std::optional<utf8::Decoded> first_character(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const utf8::Decoded first = utf8::decode(text);
  if (!first.valid) return std::nullopt;
  return first;
}

// The value of a decimal digit of any script.
inline std::optional<int> digit_value(char32_t c) {
  if (c < 0x80) return c >= '0' && c <= '9' ? std::optional<int>(c - '0') : std::nullopt;
  return text::decimal_digit(c);
}

inline bool is_digit(char32_t c) { return digit_value(c).has_value(); }

inline bool is_digit(const std::optional<utf8::Decoded>& c) { return c && is_digit(c->code_point); }

inline bool is_space(const std::optional<utf8::Decoded>& c) {
  return c && text::is_space(c->code_point);
}

inline bool is_upper(const std::optional<utf8::Decoded>& c) {
  return c && c->code_point >= 'A' && c->code_point <= 'Z';
}

// Where the run of white space that ends at `end` begins.
inline std::size_t spaces_before(std::string_view text, std::size_t end) {
  std::optional<utf8::Decoded> last;
  while (is_space(last = last_character(text.substr(0, end)))) end -= last->size;
  return end;
}

// Where the run of white space that begins at `from` ends.
inline std::size_t spaces_after(std::string_view text, std::size_t from) {
  std::optional<utf8::Decoded> first;
  while (is_space(first = first_character(text.substr(from)))) from += first->size;
  return from;
}

}  // namespace qm::clean_leads::scan
