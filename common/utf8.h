// UTF-8, the encoding of every text in the system. No function here fails on invalid bytes.
#pragma once

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

namespace qm::utf8 {

inline constexpr std::string_view BOM = "\xEF\xBB\xBF";
inline constexpr char32_t REPLACEMENT = 0xFFFD;

struct Decoded {
  char32_t code_point;  // REPLACEMENT when not valid
  std::size_t size;     // in bytes, at least 1
  bool valid;
};

Decoded decode_multibyte(std::string_view text);

// The first character of `text`, which must not be empty.
inline Decoded decode(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text.front());
  return lead < 0x80 ? Decoded{lead, 1, true} : decode_multibyte(text);
}

void append(std::string& out, char32_t code_point);

// For `for (char32_t c : CodePoints(text))`. The text must outlive the loop.
class CodePoints {
 public:
  explicit CodePoints(std::string_view text) : rest_(text) {}

  CodePoints begin() const { return *this; }
  static std::default_sentinel_t end() { return {}; }
  char32_t operator*() const { return decode(rest_).code_point; }
  void operator++() { rest_.remove_prefix(decode(rest_).size); }
  bool operator==(std::default_sentinel_t) const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

bool is_ascii(std::string_view text);
bool is_valid(std::string_view bytes);
// The size of the longest start of `bytes` that is valid.
std::size_t valid_prefix(std::string_view bytes);

// `bytes` with each invalid sequence replaced by U+FFFD.
std::string replace_invalid(std::string_view bytes);
std::string drop_invalid(std::string_view bytes);
std::string from_latin1(std::string_view bytes);

std::string_view without_bom(std::string_view text);

// The length in code points.
std::size_t length(std::string_view text);

// The first `count` code points, or all of a shorter text.
std::string_view head(std::string_view text, std::size_t count);

}  // namespace qm::utf8
