// A small PostgreSQL client over libpq: connections whose statements end with the caller's
// context, and a pool of them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "common/context.h"

struct pg_conn;
struct pg_result;

namespace qm::postgres {

// An error that the server reported, with its SQLSTATE code, or one of the connection (Code
// empty).
class PgError : public std::runtime_error {
 public:
  PgError(const std::string& text, std::string code, std::string message, std::string detail);

  std::string Code;
  std::string Message;
  std::string Detail;
};

// A statement's parameter: text, binary bytes (bytea), or SQL NULL.
struct Param {
  std::optional<std::string> Value;
  bool Binary = false;

  static Param Text(std::string value) { return {std::move(value), false}; }
  static Param Bytes(std::string value) { return {std::move(value), true}; }
  static Param Null() { return {std::nullopt, false}; }
};

class Result {
 public:
  explicit Result(pg_result* result) : result_(result) {}
  Result(Result&&) noexcept;
  Result& operator=(Result&&) noexcept;
  ~Result();

  int Rows() const;
  bool IsNull(int row, int column) const;
  // The value as the server sent it: text, or the raw bytes of a binary result.
  std::string_view Value(int row, int column) const;
  // The number of rows that an INSERT, UPDATE or DELETE changed.
  long Affected() const;

 private:
  pg_result* result_;
};

// One connection to the server. For one thread at a time.
class Connection {
 public:
  // Throws PgError when the connection cannot be made.
  explicit Connection(const std::string& dsn);
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Runs one statement, its results as text or, with `binaryResults`, as raw bytes. Throws
  // PgError, or the cause of `context` when that ends first (the statement is then cancelled).
  Result Exec(const Context& context, const std::string& sql, const std::vector<Param>& params = {},
              bool binaryResults = false);

  // Whether the connection can still serve: it was not lost, and the server has not closed it.
  bool Healthy();

 private:
  pg_conn* conn_;
};

// Connections shared by threads: at most MaxOpen at once, idle ones kept for reuse, lost ones
// dropped. Any thread may use it.
class Pool : public std::enable_shared_from_this<Pool> {
 public:
  class Lease {
   public:
    Lease(std::shared_ptr<Pool> pool, std::unique_ptr<Connection> connection);
    Lease(Lease&&) noexcept = default;
    ~Lease();
    Connection& operator*() const { return *connection_; }
    Connection* operator->() const { return connection_.get(); }

   private:
    std::shared_ptr<Pool> pool_;
    std::unique_ptr<Connection> connection_;
  };

  explicit Pool(std::string dsn) : dsn_(std::move(dsn)) {}

  // A connection, waiting while MaxOpen are in use. Throws PgError or the cause of `context`.
  Lease Acquire(const Context& context);
  // One statement on a connection of the pool.
  Result Exec(const Context& context, const std::string& sql, const std::vector<Param>& params = {},
              bool binaryResults = false);
  // Makes sure the server answers.
  void Ping(const Context& context);
  void SetMaxOpen(std::size_t count);
  // Drops the idle connections; those in use are dropped when they come back.
  void Close();

 private:
  void giveBack(std::unique_ptr<Connection> connection);

  const std::string dsn_;
  std::mutex mutex_;
  std::condition_variable_any returned_;
  std::vector<std::unique_ptr<Connection>> idle_;
  std::size_t open_ = 0;
  std::size_t maxOpen_ = 0;  // 0: no limit
  bool closed_ = false;
};

// Whether the error is, or wraps, the loss of the connection or of the server (it stopped, it is
// starting up, it cannot be reached): the statement may work on a new connection a while later.
bool IsConnectionLost(const std::exception_ptr& error);

// Runs `work`, and again while it fails for a lost connection, for up to a minute from the
// first try: a server that restarts takes its connections with it. The waits between tries go
// through `clock`, from 250 ms doubling to 5 s; `retrying` hears of each failure that is tried
// again. Throws the last failure, and the cause of `context` when that ends first.
void WhileReconnecting(const Context& context, Clock& clock, const std::function<void()>& work,
                       const std::function<void(const std::exception_ptr&)>& retrying = {});

}  // namespace qm::postgres
