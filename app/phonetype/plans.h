// Numbers of the United Kingdom, Australia and the Czech Republic, told by their ranges alone.
#pragma once

#include <string_view>

#include "app/phonetype/result.h"

namespace qm::phonetype {

// Each takes the national significant number, as `normalize` gives it for that country. Pure.
ClassifyResult classify_gb(std::string_view digits);
ClassifyResult classify_au(std::string_view digits);
ClassifyResult classify_cz(std::string_view digits);

}  // namespace qm::phonetype
