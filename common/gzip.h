#pragma once

#include <string>
#include <string_view>

namespace qm {

// One gzip member; `level` runs from 1 (fastest) to 9 (smallest).
std::string gzip(std::string_view bytes, int level);

}  // namespace qm
