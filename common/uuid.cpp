/*
 * Makes random UUIDs and brings written ones into one form. parse takes off the wrapping, gathers
 * the 32 digits and passes them through bytes and back, so that the hex decoder checks the digits
 * and the encoder settles their case.
 */
#include "common/uuid.h"

#include <cstdint>
#include <random>

#include <fmt/core.h>

#include "common/encoding.h"

namespace qm::uuid {
namespace {

bool is_dash_at(std::size_t index) {
  // Positions in the 36-character form, earlier dashes included: 12 digits and one dash come
  // before index 13.
  return index == 8 || index == 13 || index == 18 || index == 23;
}

std::string canonical(std::string_view digits) {
  return fmt::format("{}-{}-{}-{}-{}", digits.substr(0, 8), digits.substr(8, 4),
                     digits.substr(12, 4), digits.substr(16, 4), digits.substr(20));
}

}  // namespace

std::string make_random() {
  // One generator for each thread, so that no lock is needed.
  thread_local std::mt19937_64 random{std::random_device{}()};
  // The version (4) in the 13th digit, the variant (10 in binary) in the top bits of the 17th.
  const std::uint64_t high = (random() & 0xffffffffffff0fffULL) | 0x0000000000004000ULL;
  // The mask clears the top two bits and the OR sets the first: a digit f (1111) becomes b (1011).
  const std::uint64_t low = (random() & 0x3fffffffffffffffULL) | 0x8000000000000000ULL;
  return fmt::format("{:08x}-{:04x}-{:04x}-{:04x}-{:012x}", high >> 32, (high >> 16) & 0xffff,
                     high & 0xffff, low >> 48, low & 0xffffffffffffULL);
}

std::optional<std::string> parse(std::string_view text) {
  // Both wrappings must leave exactly 36 characters (45 - 9, 38 - 2), so bare digits inside one
  // are refused.
  if (text.size() == 45 && text.starts_with("urn:uuid:")) text.remove_prefix(9);
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
  std::string digits;
  if (text.size() == 36) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      // Refuses a dash out of place as well as a missing one.
      if (is_dash_at(i) != (text[i] == '-')) return std::nullopt;
      if (!is_dash_at(i)) digits += text[i];
    }
  } else if (text.size() == 32) {
    digits = text;
  } else {
    return std::nullopt;
  }
  const std::optional<std::string> bytes = encoding::from_hex(digits);
  if (!bytes) return std::nullopt;
  return canonical(encoding::to_hex(*bytes));
}

}  // namespace qm::uuid
