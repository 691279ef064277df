/*
 * Converts bytes to text and back. OpenSSL does the base64 arithmetic, while the code around it
 * sizes the buffers and, in decoding, checks the text first and trims the result afterwards.
 * Hexadecimal is done by hand, two digits to a byte.
 */
#include "common/encoding.h"

#include <openssl/evp.h>

namespace qm::encoding {
namespace {

bool in_base64_alphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

const unsigned char* bytes_of(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace

std::string to_base64(std::string_view bytes) {
  // Each group of three bytes, even a partial one, takes four characters: 4 bytes give 4 * (6 / 3)
  // = 8. EVP_EncodeBlock also writes a closing zero, which falls on the string's own terminator.
  std::string text(4 * ((bytes.size() + 2) / 3), '\0');
  EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes_of(bytes),
                  static_cast<int>(bytes.size()));
  return text;
}

std::optional<std::string> from_base64(std::string_view text) {
  // OpenSSL's decoder forgives white space and padding in odd places; the format does not.
  if (text.size() % 4 != 0) return std::nullopt;
  // At most two = count as padding. In Z=== the third one is left to the alphabet check, which
  // refuses it.
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  for (std::size_t i = 0; i < text.size() - padding; ++i) {
    if (!in_base64_alphabet(text[i])) return std::nullopt;
  }
  if (text.empty()) return std::string();
  std::string bytes(3 * (text.size() / 4), '\0');
  const int size = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()), bytes_of(text),
                                   static_cast<int>(text.size()));
  if (size < 0) return std::nullopt;
  // The decoder counts padding as zero bytes: Zm9vYg== yields 6, and taking off 2 leaves the 4 of
  // foob.
  bytes.resize(static_cast<std::size_t>(size) - padding);
  return bytes;
}

std::string to_hex(std::string_view bytes) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * bytes.size());
  for (const char byte : bytes) {
    // Where char is signed, the byte 0xff would be -1 and its shift a negative index.
    const auto value = static_cast<unsigned char>(byte);
    text.push_back(DIGITS[value >> 4]);
    text.push_back(DIGITS[value & 0xf]);
  }
  return text;
}

std::optional<std::string> from_hex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  bytes.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = hex_value(text[i]);
    const int low = hex_value(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<char>(high << 4 | low));
  }
  return bytes;
}

}  // namespace qm::encoding
