// Rows that tests put into SQLite tables by hand.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "common/sqlite.h"

namespace qm::test {

// Column names and their values; a column left out takes the table's default.
using Columns = std::map<std::string, sqlite::Value, std::less<>>;

// Inserts one row into `table`, commits, and returns the row's id.
std::int64_t insert_row(sqlite::Connection& connection, std::string_view table,
                        const Columns& columns);

}  // namespace qm::test
