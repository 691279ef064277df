#include "app/server/leads/sort_keys.h"

#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/server/core/helpers.h"
#include "common/text.h"

namespace qm::leads {
namespace {

// Rows read at a time, so that a large table is not held in memory whole.
constexpr std::int64_t BATCH = 10'000;

}  // namespace

void fill_sort_keys(sqlite::Connection& connection, std::string_view table) {
  // A table of a very early version may lack a column, and so its rows that key.
  std::vector<SortKey> keys;
  for (const SortKey& key : SORT_KEYS) {
    if (!connection.scalar("SELECT 1 FROM pragma_table_info(?) WHERE name=?", table, key.column)
             .is_null()) {
      keys.push_back(key);
    }
  }
  if (keys.empty()) return;
  std::vector<std::string> columns;
  std::vector<std::string> lacking;
  std::vector<std::string> settings;
  for (const auto& [column, key] : keys) {
    columns.emplace_back(column);
    lacking.push_back(fmt::format("({} IS NULL AND {} IS NOT NULL)", key, column));
    settings.push_back(fmt::format("{}=?", key));
  }
  // By rowid, the key of both tables: `leads_unrelated` has no index on its ids. The names are
  // the schema's own, never input. Each row is written once, with all its keys.
  const std::string missing =
      fmt::format("SELECT rowid, {} FROM {} WHERE rowid>? AND ({}) ORDER BY rowid LIMIT ?",
                  text::join(columns, ","), table, text::join(lacking, " OR "));
  const std::string update =
      fmt::format("UPDATE {} SET {} WHERE rowid=?", table, text::join(settings, ","));
  for (std::int64_t after = std::numeric_limits<std::int64_t>::min();;) {
    const std::vector<sqlite::Row> rows = connection.all(missing, after, BATCH);
    for (const sqlite::Row& row : rows) {
      after = row[0].integer();
      sqlite::Values folded;
      for (std::size_t i = 1; i <= keys.size(); ++i) {
        folded.push_back(row[i].is_null() ? sqlite::Value()
                                          : sqlite::Value(core::fold(row[i].text())));
      }
      connection.execute(update, folded, after);
    }
    if (static_cast<std::int64_t>(rows.size()) < BATCH) break;
  }
}

}  // namespace qm::leads
