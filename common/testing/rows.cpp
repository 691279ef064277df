/*
 * Builds an INSERT from a map of columns, binds the values and returns the new row's id.
 */
#include "common/testing/rows.h"

#include <fmt/core.h>

#include "common/text.h"

namespace qm::test {

std::int64_t insert_row(sqlite::Connection& connection, std::string_view table,
                        const Columns& columns) {
  // Filled in one loop, so that the n-th name and the n-th value belong together; the names are
  // views of the map's keys.
  std::vector<std::string_view> names;
  sqlite::Values values;
  for (const auto& [name, value] : columns) {
    names.emplace_back(name);
    values.push_back(value);
  }
  const std::int64_t id =
      connection
          .execute(fmt::format("INSERT INTO {} ({}) VALUES ({})", table, text::join(names, ","),
                               sqlite::placeholders(values.size())),
                   values)
          .last_id;
  connection.commit();
  return id;
}

}  // namespace qm::test
