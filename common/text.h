// Operations on UTF-8 text. A returned view points into the argument.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qm::text {

// Characters

constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_ascii_alnum(char c) { return is_ascii_digit(c) || is_ascii_letter(c); }

// Unicode white space, with the no-break spaces and the separators U+001C to U+001F.
bool is_space(char32_t c);

// The value of a decimal digit of any script.
std::optional<int> decimal_digit(char32_t c);

// Whether the canonical combining class is not 0, as it is for accents.
bool is_combining(char32_t c);

// White space

std::string_view trim(std::string_view text);

// The pieces between runs of white space; none is empty.
std::vector<std::string_view> words(std::string_view text);

// The words joined by single blanks.
std::string collapse_spaces(std::string_view text);

// Case and normal forms

std::string lower(std::string_view text);
std::string upper(std::string_view text);
std::string casefold(std::string_view text);
std::string nfkc(std::string_view text);
std::string nfkd(std::string_view text);

// For names in protocols and schemas, where only ASCII letters have a case.
bool equals_ignoring_case(std::string_view a, std::string_view b);

// Searching, cutting and joining

inline bool contains(std::string_view text, std::string_view piece) {
  return text.find(piece) != std::string_view::npos;
}

// Whether `text` is one or more ASCII digits.
bool all_digits(std::string_view text);

// `text` without any of the ASCII `characters` at either end.
std::string_view strip(std::string_view text, std::string_view characters);

struct Cut {
  std::string_view before;  // all of the text when the separator is not found
  std::string_view after;
  bool found;
};

// Cuts at the first `separator`.
Cut cut(std::string_view text, std::string_view separator);

// The pieces between separators, empty ones too: there is always at least one.
std::vector<std::string_view> split(std::string_view text, std::string_view separator);

template <class Range>
std::string join(const Range& pieces, std::string_view separator) {
  std::string out;
  std::string_view gap;
  for (const auto& piece : pieces) {
    out.append(gap).append(piece);
    gap = separator;
  }
  return out;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

// Containers keyed by text that look a view up without copying it

struct Hash {
  using is_transparent = void;
  std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
};

using Set = std::unordered_set<std::string, Hash, std::equal_to<>>;

template <class T>
using Map = std::unordered_map<std::string, T, Hash, std::equal_to<>>;

}  // namespace qm::text
