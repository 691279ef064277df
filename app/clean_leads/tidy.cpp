/*
 * Rewrites text one character at a time, holding back each blank until a visible character follows
 * it; text that is already tidy is copied straight away.
 */
#include "app/clean_leads/tidy.h"

#include <utility>

#include "common/text.h"
#include "common/utf8.h"

namespace qm::clean_leads {
namespace {

bool is_invisible(char32_t c) {
  // Tab (0x09) and line feed (0x0A) are left out, so they reach the white-space test and still
  // separate words.
  if (c < 0x80) return (c <= 0x08) || (c >= 0x0B && c <= 0x1F) || c == 0x7F;
  return c == 0x200B || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF || c == 0x00AD;
}

// Whether tidying changes nothing: printable ASCII with single blanks between words.
bool is_tidy_ascii(std::string_view text) {
  if (text.empty()) return true;
  if (text.front() == ' ' || text.back() == ' ') return false;
  char previous = 0;
  for (const char c : text) {
    if (c < ' ' || c > '~' || (c == ' ' && previous == ' ')) return false;
    previous = c;
  }
  return true;
}

}  // namespace

std::string tidy(std::string_view text) {
  if (is_tidy_ascii(text)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  bool gap = false;
  while (!text.empty()) {
    const utf8::Decoded next = utf8::decode(text);
    const std::string_view character = text.substr(0, next.size);
    text.remove_prefix(next.size);
    // Tested before white space, so that a carriage return is dropped and leaves no blank. Invalid
    // bytes pass both tests and are copied.
    if (next.valid && is_invisible(next.code_point)) continue;
    if (next.valid && text::is_space(next.code_point)) {
      // Stays false until something is written, so leading white space leaves no blank.
      gap = !out.empty();
      continue;
    }
    if (std::exchange(gap, false)) out += ' ';
    out += character;
  }
  return out;
}

}  // namespace qm::clean_leads
