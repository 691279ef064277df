/*
 * Trims, splits, maps and compares UTF-8 text. White space is found by decoding one code point at
 * a time, and run_size is the step on which trim, words and collapse_spaces rest. Case mapping and
 * normalisation take a short path for pure ASCII and otherwise stream through ICU, whose failures
 * become std::runtime_error. cut is the base of split, and split with join gives replace_all. The
 * functions share no state, and those that return views need the argument's bytes to outlive the
 * result.
 */
#include "common/text.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>

#include "common/utf8.h"

namespace qm::text {
namespace {

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

template <char (*Map)(char)>
std::string map_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Map(c);
  return out;
}

// Collects what an ICU transformation of `text` writes.
template <class Transform>
std::string through_icu(std::string_view text, Transform transform) {
  std::string out;
  icu::StringByteSink<std::string> sink(&out);
  UErrorCode status = U_ZERO_ERROR;
  transform(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())), sink, status);
  if (U_FAILURE(status)) throw std::runtime_error(u_errorName(status));
  return out;
}

// ASCII text is already in the compatibility forms that the callers ask for, so it is returned as
// it is. `form` fetches an instance that ICU owns.
std::string normalise(std::string_view text, const icu::Normalizer2* (*form)(UErrorCode&)) {
  if (utf8::is_ascii(text)) return std::string(text);
  return through_icu(text, [form](auto source, auto& sink, UErrorCode& status) {
    const icu::Normalizer2* normaliser = form(status);
    if (U_SUCCESS(status)) normaliser->normalizeUTF8(0, source, sink, nullptr, status);
  });
}

// The size in bytes of the leading run of white space, or of anything else.
std::size_t run_size(std::string_view text, bool of_spaces) {
  std::size_t size = 0;
  while (size < text.size()) {
    const utf8::Decoded next = utf8::decode(text.substr(size));
    if (is_space(next.code_point) != of_spaces) break;
    size += next.size;
  }
  return size;
}

std::string_view trim_end(std::string_view text) {
  while (!text.empty()) {
    // Steps back over continuation bytes (10xxxxxx) to the start of the last character: "à" is C3
    // A0, and A0 alone would look like a no-break space.
    std::size_t last = text.size() - 1;
    while (last > 0 && (text[last] & 0xC0) == 0x80) --last;
    const utf8::Decoded character = utf8::decode(text.substr(last));
    // The character must reach the end of the text. In "a \x80" the step back lands on the blank
    // at 1, whose size 1 gives 2 and not 3, so trimming stops and the stray byte stays.
    if (!is_space(character.code_point) || last + character.size != text.size()) break;
    text = text.substr(0, last);
  }
  return text;
}

template <class Visit>
void for_each_word(std::string_view text, Visit visit) {
  while (true) {
    text.remove_prefix(run_size(text, true));
    if (text.empty()) return;
    // Never 0: the text is not empty and its first character is no white space, so the loop moves
    // on.
    const std::size_t size = run_size(text, false);
    visit(text.substr(0, size));
    text.remove_prefix(size);
  }
}

}  // namespace

bool is_space(char32_t c) {
  // The first range is tab to carriage return; the second takes in U+001C to U+001F, which ICU's
  // White_Space test leaves out.
  if (c < 0x80) return (c >= '\t' && c <= '\r') || (c >= 0x1C && c <= ' ');
  return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0;
}

std::optional<int> decimal_digit(char32_t c) {
  const int value = u_charDigitValue(static_cast<UChar32>(c));
  if (value < 0) return std::nullopt;
  return value;
}

bool is_combining(char32_t c) { return u_getCombiningClass(static_cast<UChar32>(c)) != 0; }

std::string_view trim(std::string_view text) { return trim_end(text.substr(run_size(text, true))); }

std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> found;
  for_each_word(text, [&](std::string_view word) { found.push_back(word); });
  return found;
}

std::string collapse_spaces(std::string_view text) {
  std::string out;
  // Enough for the result: a blank between words replaces at least one byte.
  out.reserve(text.size());
  for_each_word(text, [&](std::string_view word) {
    if (!out.empty()) out += ' ';
    out += word;
  });
  return out;
}

std::string lower(std::string_view text) {
  if (utf8::is_ascii(text)) return map_ascii<ascii_lower>(text);
  return through_icu(text, [](auto source, auto& sink, UErrorCode& status) {
    icu::CaseMap::utf8ToLower("", 0, source, sink, nullptr, status);
  });
}

std::string upper(std::string_view text) {
  if (utf8::is_ascii(text)) return map_ascii<ascii_upper>(text);
  return through_icu(text, [](auto source, auto& sink, UErrorCode& status) {
    icu::CaseMap::utf8ToUpper("", 0, source, sink, nullptr, status);
  });
}

std::string casefold(std::string_view text) {
  // For ASCII, folding and lowering give the same result.
  if (utf8::is_ascii(text)) return map_ascii<ascii_lower>(text);
  return through_icu(text, [](auto source, auto& sink, UErrorCode& status) {
    icu::CaseMap::utf8Fold(0, source, sink, nullptr, status);
  });
}

std::string nfkc(std::string_view text) {
  return normalise(text, icu::Normalizer2::getNFKCInstance);
}

std::string nfkd(std::string_view text) {
  return normalise(text, icu::Normalizer2::getNFKDInstance);
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  // Bytes outside A to Z are compared as they are, so "É" and "é" differ.
  return std::ranges::equal(a, b, {}, ascii_lower, ascii_lower);
}

bool all_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, is_ascii_digit);
}

std::string_view strip(std::string_view text, std::string_view characters) {
  const std::size_t first = text.find_first_not_of(characters);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(characters) + 1 - first);
}

Cut cut(std::string_view text, std::string_view separator) {
  // An empty separator counts as not found; find would report it at 0, and split would never end.
  const std::size_t at = separator.empty() ? std::string_view::npos : text.find(separator);
  if (at == std::string_view::npos) return {text, {}, false};
  return {text.substr(0, at), text.substr(at + separator.size()), true};
}

std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  while (true) {
    const Cut next = cut(text, separator);
    pieces.push_back(next.before);
    if (!next.found) return pieces;
    text = next.after;
  }
}

// Matches are taken from the left and the result is not searched again: "aaa" with "aa" to "a"
// splits into "" and "a", which join to "aa".
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  return join(split(text, from), to);
}

}  // namespace qm::text
