// Bytes as text and back: base64 (the standard alphabet, with padding) and hexadecimal.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qm::encoding {

std::string to_base64(std::string_view bytes);

// Nothing unless `text` is standard base64 with its padding, and nothing else around it.
std::optional<std::string> from_base64(std::string_view text);

// Lower-case digits.
std::string to_hex(std::string_view bytes);

// Nothing unless `text` is an even number of hexadecimal digits, of either case.
std::optional<std::string> from_hex(std::string_view text);

}  // namespace qm::encoding
