// The tables of the app database and how a database of any earlier version reaches them.
#pragma once

#include <array>
#include <span>
#include <string_view>
#include <utility>

namespace qm::core {
struct App;
}

namespace qm::startup {

// The base tables and indexes, each created when missing.
extern const std::string_view SCHEMA;

struct Migration {
  std::string_view table;
  // Columns that came later: name and declaration, in the order in which they are added.
  std::span<const std::pair<std::string_view, std::string_view>> columns;
};

extern const std::array<Migration, 2> MIGRATIONS;

// Brings leads.db to the current schema and repairs rows of earlier versions: missing niche
// keys, run times and lead sort keys, and the import state of jobs made before areas. Every step
// can run again without harm. Then opens `log_holder` when it is not open. Throws
// sqlite::DatabaseError and std::system_error.
void init_db(core::App& app);

}  // namespace qm::startup
