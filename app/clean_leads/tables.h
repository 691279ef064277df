// Looking words up in the fixed tables of the cleaning.
#pragma once

#include <array>
#include <string_view>

#include "common/text.h"

namespace qm::clean_leads {

// The entries of a table as a set, for tables that are looked up once per row or more.
template <std::size_t N>
text::Set set_of(const std::array<std::string_view, N>& entries) {
  text::Set set;
  for (const std::string_view entry : entries) set.emplace(entry);
  return set;
}

}  // namespace qm::clean_leads
