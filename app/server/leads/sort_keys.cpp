#include "app/server/leads/sort_keys.h"

#include <string>
#include <vector>

#include "app/server/core/helpers.h"

namespace qm::leads {

void fill_sort_keys(sqlite::Connection& connection, std::string_view table) {
  for (const auto& [column, key] : SORT_KEYS) {
    // By rowid: `leads_unrelated` has no index on id. The names are the schema's own.
    const std::string name(table);
    const std::vector<sqlite::Row> missing =
        connection.all("SELECT rowid, " + std::string(column) + " FROM " + name + " WHERE " +
                       std::string(key) + " IS NULL AND " + std::string(column) + " IS NOT NULL");
    const std::string update = "UPDATE " + name + " SET " + std::string(key) + "=? WHERE rowid=?";
    for (const sqlite::Row& row : missing) {
      connection.execute(update, core::fold(row[1].text()), row[0].integer());
    }
  }
}

}  // namespace qm::leads
