// The app database, leads.db. Each operation opens its own connection, uses it on its own thread
// and closes it; nothing keeps one.
#pragma once

#include "common/sqlite.h"

namespace qm::core {

struct App;

inline constexpr Duration BUSY_TIMEOUT = 30s;

// A new connection in write-ahead-log mode that waits up to BUSY_TIMEOUT for another's lock,
// with the SQL functions search_hit(q, company, phone, city, category, website) and
// is_social(website) and the collation QNFOLD. Creates a missing file; throws
// sqlite::DatabaseError as SQLite words it.
sqlite::Connection db(const App& app);

}  // namespace qm::core
