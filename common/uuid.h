// UUIDs as text, in the canonical form: 36 lower-case characters, dashes after the 8th, 12th,
// 16th and 20th digit.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qm::uuid {

// A fresh random (version 4) UUID. Safe on any thread.
std::string make_random();

// The canonical form of a UUID written canonically in either case, as 32 bare digits, in braces,
// or with the prefix "urn:uuid:"; nothing for any other text.
std::optional<std::string> parse(std::string_view text);

}  // namespace qm::uuid
