// The stored sort keys of a lead: beside its company and its city, their folded forms
// (core::fold), NULL for NULL. Folded texts in byte order are in the order of the QNFOLD
// collation, so a sort by either column reads the keys instead of folding both texts at every
// comparison. Whatever writes a lead's company or city writes its key with it; a move between
// `leads` and `leads_unrelated` carries the keys along with the rest of the row.
#pragma once

#include <array>
#include <string_view>

#include "common/sqlite.h"

namespace qm::leads {

struct SortKey {
  std::string_view column;
  std::string_view key;
};

inline constexpr std::array<SortKey, 2> SORT_KEYS = {{
    {"company", "company_key"},
    {"city", "city_key"},
}};

// Writes the keys that rows of `table` (`leads` or `leads_unrelated`, with the key columns) lack:
// rows of a version without them, or written by another program. A table without a company or a
// city column needs no key for it. Runs inside the caller's
// transaction; database errors pass.
void fill_sort_keys(sqlite::Connection& connection, std::string_view table);

}  // namespace qm::leads
