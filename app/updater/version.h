// Dotted version numbers, compared as sequences of whole numbers: 1.10 is newer than 1.9, and
// 1.2.0 newer than 1.2.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/json.h"

namespace qm::updater {

using VersionKey = std::vector<std::int64_t>;

// The numbers between the dots, in order; each may have a sign and blanks around it. A version
// with a piece that is no whole number (an empty piece too) has the key (0), as has null. A JSON
// number counts as its decimal text. Never throws.
VersionKey ver(const json::Value& version);

}  // namespace qm::updater
