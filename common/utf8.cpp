/*
 * Walks text by its UTF-8 sequences and turns bytes that are not UTF-8 into text that is. ASCII
 * runs are measured a word at a time, and what is left goes to ICU through decode_multibyte.
 * valid_prefix joins the two, and the checking, replacing and dropping functions rest on it;
 * length and head step with decode instead. An invalid sequence still moves a loop on by at least
 * one byte.
 */
#include "common/utf8.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include <unicode/utf8.h>

// ICU's macros narrow freely.
#pragma GCC diagnostic ignored "-Wconversion"

namespace qm::utf8 {
namespace {

// Most text is ASCII, so it is skipped a word at a time.
std::size_t ascii_prefix_size(std::string_view text) {
  // The top bit of each of the eight bytes, which no ASCII byte has set; the test works in either
  // byte order.
  constexpr std::uint64_t HIGH_BITS = 0x8080808080808080;
  std::size_t size = 0;
  for (std::uint64_t word = 0; size + sizeof word <= text.size(); size += sizeof word) {
    // Copied, because the text may start at an address that is not aligned for a 64-bit read.
    std::memcpy(&word, text.data() + size, sizeof word);
    // The byte loop below then finds the exact place: with seven letters before 0xC3, this loop
    // stops at 0 and that one at 7.
    if ((word & HIGH_BITS) != 0) break;
  }
  while (size < text.size() && static_cast<unsigned char>(text[size]) < 0x80) ++size;
  return size;
}

std::string substitute_invalid(std::string_view bytes, std::string_view substitute) {
  std::string out;
  out.reserve(bytes.size());
  while (true) {
    // This stops at the end or at an invalid sequence, so the decode below never gets an empty
    // text and its size covers just the bad bytes.
    const std::size_t valid = valid_prefix(bytes);
    out += bytes.substr(0, valid);
    bytes.remove_prefix(valid);
    if (bytes.empty()) return out;
    out += substitute;
    bytes.remove_prefix(decode(bytes).size);
  }
}

}  // namespace

std::size_t valid_prefix(std::string_view bytes) {
  std::size_t size = 0;
  while (true) {
    size += ascii_prefix_size(bytes.substr(size));
    if (size == bytes.size()) return size;
    const Decoded next = decode_multibyte(bytes.substr(size));
    if (!next.valid) return size;
    size += next.size;
  }
}

Decoded decode_multibyte(std::string_view text) {
  // ICU counts in 32 bits. No sequence is longer than 4 bytes, so the cap loses nothing and a huge
  // text cannot overflow the count.
  const auto available = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), 4));
  std::int32_t size = 0;
  UChar32 code_point = 0;
  // NOLINTNEXTLINE(bugprone-inc-dec-in-conditions): ICU's own macro.
  U8_NEXT(text.data(), size, available, code_point);
  // U8_NEXT gives a negative code point for an ill-formed sequence, and has then already moved
  // size past it.
  const bool valid = code_point >= 0;
  return {valid ? static_cast<char32_t>(code_point) : REPLACEMENT, static_cast<std::size_t>(size),
          valid};
}

void append(std::string& out, char32_t code_point) {
  std::array<char, U8_MAX_LENGTH> bytes{};
  std::size_t size = 0;
  U8_APPEND_UNSAFE(bytes, size, code_point);
  out.append(bytes.data(), size);
}

bool is_ascii(std::string_view text) { return ascii_prefix_size(text) == text.size(); }

bool is_valid(std::string_view bytes) { return valid_prefix(bytes) == bytes.size(); }

std::string replace_invalid(std::string_view bytes) { return substitute_invalid(bytes, "\uFFFD"); }

std::string drop_invalid(std::string_view bytes) { return substitute_invalid(bytes, ""); }

std::string from_latin1(std::string_view bytes) {
  if (is_ascii(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size());
  // A Latin-1 byte is its own code point: 0xE9 becomes C3 A9. Without the cast it would be
  // negative where char is signed.
  for (const char byte : bytes) append(out, static_cast<unsigned char>(byte));
  return out;
}

std::string_view without_bom(std::string_view text) {
  return text.starts_with(BOM) ? text.substr(BOM.size()) : text;
}

std::size_t length(std::string_view text) {
  std::size_t count = 0;
  for (; !text.empty(); text.remove_prefix(decode(text).size)) ++count;
  return count;
}

std::string_view head(std::string_view text, std::size_t count) {
  std::size_t size = 0;
  // An invalid sequence counts as one, as in length, and a sequence is never cut: one code point
  // of C3 A9 21 gives 2 bytes.
  for (; count > 0 && size < text.size(); --count) size += decode(text.substr(size)).size;
  return text.substr(0, size);
}

}  // namespace qm::utf8
