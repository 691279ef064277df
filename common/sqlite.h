// SQLite connections.
//
// The first statement that changes rows begins a transaction, which lasts until `commit`; a
// connection that closes without it leaves the database as it was. Statements are prepared once
// per connection, so running one in a loop is cheap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/duration.h"
#include "common/sqlite_row.h"

struct sqlite3_stmt;

namespace qm::sqlite {

// Every failure is one of the three kinds below and carries SQLite's own message.
class DatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A constraint refused a change.
class IntegrityError : public DatabaseError {
 public:
  using DatabaseError::DatabaseError;
};

// The file is damaged, or is no database.
class CorruptionError : public DatabaseError {
 public:
  using DatabaseError::DatabaseError;
};

// The statement could not run: a lock, a full disk, a missing table.
class OperationalError : public DatabaseError {
 public:
  using DatabaseError::DatabaseError;
};

class Session;

// The rows of a query, read as they are asked for: `for (const Row& row : cursor)`. It must not
// outlive its connection, and it holds a snapshot of the database until it ends.
class Cursor {
 public:
  struct Iterator {
    const Row& operator*() const { return *row; }
    void operator++() { row = cursor->next(); }
    bool operator==(std::default_sentinel_t) const { return row == nullptr; }

    Cursor* cursor;
    const Row* row;
  };

  Cursor(Cursor&& other) noexcept;
  Cursor& operator=(Cursor&&) = delete;
  ~Cursor();

  // The next row, valid until the next call; null at the end.
  const Row* next();

  Iterator begin() { return {this, next()}; }
  static std::default_sentinel_t end() { return {}; }

 private:
  friend class Connection;

  Cursor(Session& session, std::string_view sql);

  template <class T>
  void bind(const T& parameter) {
    if constexpr (std::is_same_v<T, Values>) {
      for (const Value& value : parameter) bind_value(value);
    } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
      bind_text(parameter);
    } else {
      bind_value(parameter);
    }
  }
  void bind_value(const Value& value);
  void bind_text(std::string_view text);
  void load_row();

  Session* session_;
  sqlite3_stmt* statement_;
  int bound_ = 0;
  bool finished_ = false;
  Row row_;
};

struct Changes {
  std::int64_t rows;     // changed by the statement
  std::int64_t last_id;  // of the connection's latest inserted row
};

// For one thread at a time. The parameters of a statement stand for its "?" in order; each is
// what makes a Value, or a whole Values list.
class Connection {
 public:
  enum class Access { create, read_only };

  // A statement waits up to `busy_timeout` for another connection's lock.
  Connection(const std::filesystem::path& path, Duration busy_timeout,
             Access access = Access::create);
  Connection(Connection&&) noexcept;
  Connection& operator=(Connection&&) noexcept;
  ~Connection();

  [[nodiscard]] Cursor query(std::string_view sql, const auto&... parameters) & {
    Cursor cursor(*session_, sql);
    (cursor.bind(parameters), ...);
    return cursor;
  }

  std::vector<Row> all(std::string_view sql, const auto&... parameters) {
    return collect(query(sql, parameters...));
  }

  std::optional<Row> first(std::string_view sql, const auto&... parameters) {
    return first_of(query(sql, parameters...));
  }

  // The first column of the first row; NULL when there is no row.
  Value scalar(std::string_view sql, const auto&... parameters) {
    const std::optional<Row> row = first(sql, parameters...);
    return row ? row->values().front() : Value();
  }

  Changes execute(std::string_view sql, const auto&... parameters) {
    return run(query(sql, parameters...));
  }

  // Commits, then runs statements separated by semicolons, each taking effect at once.
  void execute_script(const std::string& script);

  // Does nothing when no transaction is open.
  void commit();

  // Makes this database a copy of the one in the file at `source`, in one transaction: other
  // connections see all of the old content or all of the new. Commits first. Waits for another
  // connection's lock as a statement does.
  void replace_with(const std::filesystem::path& source);

  // Adds an SQL function whose result depends on its arguments alone. They arrive as texts, NULL
  // as the empty one. An exception fails the statement with its message.
  using Function = std::function<Value(std::span<const std::string_view>)>;
  void add_function(const char* name, int arguments, Function function);

  // Adds a collation: negative, zero or positive as the first text sorts. It must not throw.
  using Collation = std::function<int(std::string_view, std::string_view)>;
  void add_collation(const char* name, Collation collation);

 private:
  static std::vector<Row> collect(Cursor cursor);
  static std::optional<Row> first_of(Cursor cursor);
  Changes run(Cursor cursor);

  std::unique_ptr<Session> session_;
};

// "?,?,?" for a list of `count` parameters.
std::string placeholders(std::size_t count);

}  // namespace qm::sqlite
