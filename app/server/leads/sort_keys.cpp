#include "app/server/leads/sort_keys.h"

#include <limits>

#include <fmt/format.h>

#include "app/server/core/helpers.h"

namespace qm::leads {
namespace {

// Rows read at a time, so that a large table is not held in memory whole.
constexpr std::int64_t BATCH = 10'000;

}  // namespace

void fill_sort_keys(sqlite::Connection& connection, std::string_view table) {
  for (const auto& [column, key] : SORT_KEYS) {
    // A table of a very early version may lack the column, and so its rows the key.
    if (connection.scalar("SELECT 1 FROM pragma_table_info(?) WHERE name=?", table, column)
            .is_null()) {
      continue;
    }
    // By rowid, the key of both tables: `leads_unrelated` has no index on its ids. The names are
    // the schema's own, never input.
    const std::string missing = fmt::format(
        "SELECT rowid, {0} FROM {2} WHERE rowid>? AND {1} IS NULL AND {0} IS NOT NULL "
        "ORDER BY rowid LIMIT ?",
        column, key, table);
    const std::string update = fmt::format("UPDATE {} SET {}=? WHERE rowid=?", table, key);
    for (std::int64_t after = std::numeric_limits<std::int64_t>::min();;) {
      const std::vector<sqlite::Row> rows = connection.all(missing, after, BATCH);
      for (const sqlite::Row& row : rows) {
        after = row[0].integer();
        connection.execute(update, core::fold(row[1].text()), after);
      }
      if (static_cast<std::int64_t>(rows.size()) < BATCH) break;
    }
  }
}

}  // namespace qm::leads
