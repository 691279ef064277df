/*
 * Opens the database and readies the connection before handing it out. SQLite keeps functions and
 * collations per connection, so each new one gets them again, and queries then search and sort by
 * the same rules as the C++ helpers.
 */
#include "app/server/core/db.h"

#include "app/clean_leads/website.h"
#include "app/server/core/app.h"
#include "app/server/core/helpers.h"

namespace qm::core {

sqlite::Connection db(const App& app) {
  sqlite::Connection connection(app.db_path, BUSY_TIMEOUT);
  connection.execute("PRAGMA journal_mode=WAL");
  connection.add_function("search_hit", 6, [](std::span<const std::string_view> arguments) {
    // The first argument is the query, already folded by the caller; the other five are the
    // columns.
    return sqlite::Value(search_hit(arguments[0], arguments.subspan(1)) ? 1 : 0);
  });
  connection.add_collation("QNFOLD", qnfold);
  connection.add_function("is_social", 1, [](std::span<const std::string_view> arguments) {
    return sqlite::Value(clean_leads::real_website(arguments[0]) ? 0 : 1);
  });
  return connection;
}

}  // namespace qm::core
