/*
 * Runs SQL through libpq, with cancellation, a shared pool and retries after a lost connection. A
 * statement takes a Lease from the Pool, runs on its Connection and gives a Result that owns the
 * rows; the Lease hands the connection back when it is destroyed. Failures reported by libpq
 * become a PgError, whose empty Code marks a failure without an SQLSTATE. IsConnectionLost relies
 * on that mark, and WhileReconnecting relies on IsConnectionLost. The pool's mutex guards its idle
 * list and its count of open connections.
 */
#include "engine/postgres/pg.h"

#include <cerrno>
#include <utility>

#include <fmt/core.h>
#include <libpq-fe.h>
#include <poll.h>

#include "common/error.h"

namespace qm::postgres {
namespace {

constexpr unsigned BYTEA_OID = 17;
constexpr Duration RECONNECT_LIMIT = 60s;
constexpr Duration FIRST_RECONNECT_WAIT = 250ms;
constexpr Duration LONGEST_RECONNECT_WAIT = 5s;

std::string fieldOf(const PGresult* result, int field) {
  const char* value = PQresultErrorField(result, field);
  return value ? value : "";
}

// The code stays empty on purpose of the caller's test: IsConnectionLost takes an empty code for a
// lost connection.
PgError connectionError(pg_conn* conn, std::string_view what) {
  std::string text = PQerrorMessage(conn);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return PgError(fmt::format("{}: {}", what, text), "", text, "");
}

// Prefers the server's primary message and falls back to libpq's full text when there is none. The
// strings are copied, so the result may be cleared afterwards.
PgError resultError(const PGresult* result) {
  const std::string code = fieldOf(result, PG_DIAG_SQLSTATE);
  const std::string message = fieldOf(result, PG_DIAG_MESSAGE_PRIMARY);
  const std::string detail = fieldOf(result, PG_DIAG_MESSAGE_DETAIL);
  std::string text = message.empty() ? PQresultErrorMessage(result) : message;
  if (!code.empty()) text = fmt::format("{} (SQLSTATE {})", text, code);
  return PgError(text, code, message, detail);
}

// Cancels the statement under way; what the server answers to it is read and dropped.
void cancel(pg_conn* conn) {
  // PQcancel delivers only a request, and the statement may still finish normally. Either way its
  // results must be read up to null before the connection accepts another statement.
  if (PGcancel* handle = PQgetCancel(conn)) {
    char ignored[256];
    PQcancel(handle, ignored, sizeof ignored);
    PQfreeCancel(handle);
  }
  while (PGresult* result = PQgetResult(conn)) PQclear(result);
}

}  // namespace

PgError::PgError(const std::string& text, std::string code, std::string message, std::string detail)
    : std::runtime_error(text),
      Code(std::move(code)),
      Message(std::move(message)),
      Detail(std::move(detail)) {}

// The moved-from Result is left with null, which PQclear ignores, so the rows are freed once.
Result::Result(Result&& other) noexcept : result_(std::exchange(other.result_, nullptr)) {}
Result& Result::operator=(Result&& other) noexcept {
  if (this != &other) {
    PQclear(result_);
    result_ = std::exchange(other.result_, nullptr);
  }
  return *this;
}
Result::~Result() { PQclear(result_); }

int Result::Rows() const { return PQntuples(result_); }
bool Result::IsNull(int row, int column) const { return PQgetisnull(result_, row, column) != 0; }
// The view points into the result's memory and is valid as long as this Result holds it. The
// explicit length keeps zero bytes in binary values. SQL NULL looks like an empty value here;
// IsNull tells them apart.
std::string_view Result::Value(int row, int column) const {
  return {PQgetvalue(result_, row, column),
          static_cast<std::size_t>(PQgetlength(result_, row, column))};
}
// libpq gives an empty string for statements that affect no rows by nature, and that counts as 0.
long Result::Affected() const {
  const char* rows = PQcmdTuples(result_);
  return rows && *rows ? std::stol(rows) : 0;
}

Connection::Connection(const std::string& dsn) : conn_(PQconnectdb(dsn.c_str())) {
  if (!conn_) throw PgError("cannot connect to the database: out of memory", "", "", "");
  if (PQstatus(conn_) != CONNECTION_OK) {
    // The message lives in conn_, so it is copied before PQfinish. The destructor does not run
    // when a constructor throws, hence the explicit close.
    PgError error = connectionError(conn_, "cannot connect to the database");
    PQfinish(conn_);
    throw error;
  }
  PQsetnonblocking(conn_, 0);
}

Connection::~Connection() { PQfinish(conn_); }

// Tells whether an idle connection can take a new statement. It does not wait for the server.
bool Connection::Healthy() {
  if (PQstatus(conn_) != CONNECTION_OK) return false;
  // A server that stopped or restarted says so and closes its end: the idle socket is then
  // readable. libpq takes the farewell for a notice and notices the close only on the next read,
  // so it reads until nothing is left.
  for (;;) {
    pollfd socket{PQsocket(conn_), POLLIN, 0};
    // A timeout of 0 returns at once; no pending input ends the loop.
    if (::poll(&socket, 1, 0) <= 0) break;
    if (PQconsumeInput(conn_) == 0 || PQstatus(conn_) != CONNECTION_OK) return false;
    // PQgetResult would block while libpq is busy, so it is called only when it can answer at
    // once.
    while (PQisBusy(conn_) == 0) {
      PGresult* stray = PQgetResult(conn_);
      if (!stray) break;
      PQclear(stray);
    }
  }
  // A connection left inside a transaction is refused too, so the next user does not inherit it.
  return PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) == PQTRANS_IDLE;
}

// Sends one statement and waits for its end or for the context's. The connection must have no
// other statement under way.
Result Connection::Exec(const Context& context, const std::string& sql,
                        const std::vector<Param>& params, bool binaryResults) {
  context.throw_if_done();
  std::vector<unsigned> types;
  std::vector<const char*> values;
  std::vector<int> lengths;
  std::vector<int> formats;
  for (const Param& param : params) {
    types.push_back(param.Binary ? BYTEA_OID : 0);
    // A null pointer is how libpq takes SQL NULL; an empty string is sent as an empty value. The
    // pointers refer to params, which outlives the call.
    values.push_back(param.Value ? param.Value->data() : nullptr);
    lengths.push_back(param.Value ? static_cast<int>(param.Value->size()) : 0);
    formats.push_back(param.Binary ? 1 : 0);
  }
  if (PQsendQueryParams(conn_, sql.c_str(), static_cast<int>(params.size()), types.data(),
                        values.data(), lengths.data(), formats.data(),
                        binaryResults ? 1 : 0) == 0) {
    throw connectionError(conn_, "cannot send the statement");
  }
  while (PQisBusy(conn_)) {
    // The connection is drained before the throw, so the pool can use it again.
    if (context.done()) {
      cancel(conn_);
      context.throw_if_done();
    }
    pollfd socket{PQsocket(conn_), POLLIN, 0};
    // Waking every 50 ms bounds how long a cancelled context goes unnoticed while the server is
    // silent.
    if (::poll(&socket, 1, 50) < 0 && errno != EINTR) throw_errno("waiting for the database");
    if (PQconsumeInput(conn_) == 0) throw connectionError(conn_, "the database connection failed");
  }
  std::optional<Result> last;
  std::optional<PgError> failure;
  // Reads up to null even after an error, as the connection stays unusable for the next statement
  // until then. The first failure is kept and thrown afterwards.
  while (PGresult* result = PQgetResult(conn_)) {
    const ExecStatusType status = PQresultStatus(result);
    if ((status == PGRES_FATAL_ERROR || status == PGRES_BAD_RESPONSE) && !failure) {
      failure = resultError(result);
    }
    last.emplace(result);
  }
  if (failure) throw *failure;
  if (!last) throw connectionError(conn_, "the database gave no result");
  return std::move(*last);
}

Pool::Lease::Lease(std::shared_ptr<Pool> pool, std::unique_ptr<Connection> connection)
    : pool_(std::move(pool)), connection_(std::move(connection)) {}

// A moved-from lease has no connection and gives nothing back.
Pool::Lease::~Lease() {
  if (pool_ && connection_) pool_->giveBack(std::move(connection_));
}

// Hands out the idle connection returned last, or opens a new one if the limit allows. open_
// counts connections in use, idle and being opened; a maxOpen_ of 0 means no limit.
Pool::Lease Pool::Acquire(const Context& context) {
  std::unique_lock lock(mutex_);
  for (;;) {
    returned_.wait(lock, context.token(),
                   [&] { return !idle_.empty() || maxOpen_ == 0 || open_ < maxOpen_; });
    context.throw_if_done();
    while (!idle_.empty()) {
      std::unique_ptr<Connection> connection = std::move(idle_.back());
      idle_.pop_back();
      if (connection->Healthy()) return Lease(shared_from_this(), std::move(connection));
      --open_;  // lost while idle, for instance when the server restarted
    }
    // Reached when the limit was lowered: with 3 open and a new limit of 1, dropping one lost
    // connection leaves 2, so the caller waits again.
    if (maxOpen_ != 0 && open_ >= maxOpen_) continue;
    // The slot is taken before the lock is released, so others cannot pass the limit during the
    // slow connect.
    ++open_;
    lock.unlock();
    try {
      return Lease(shared_from_this(), std::make_unique<Connection>(dsn_));
    } catch (...) {
      lock.lock();
      // The failed attempt frees its slot, and a waiter may now try.
      --open_;
      returned_.notify_one();
      throw;
    }
  }
}

void Pool::giveBack(std::unique_ptr<Connection> connection) {
  std::lock_guard lock(mutex_);
  if (closed_ || !connection->Healthy()) {
    --open_;
  } else {
    idle_.push_back(std::move(connection));
  }
  // Either outcome helps a waiter: an idle connection or a free slot.
  returned_.notify_one();
}

Result Pool::Exec(const Context& context, const std::string& sql, const std::vector<Param>& params,
                  bool binaryResults) {
  // The lease ends with this call, also on an exception. The Result stays valid, since a PGresult
  // does not depend on its connection.
  Lease connection = Acquire(context);
  return connection->Exec(context, sql, params, binaryResults);
}

void Pool::Ping(const Context& context) { Exec(context, "SELECT 1"); }

void Pool::SetMaxOpen(std::size_t count) {
  std::lock_guard lock(mutex_);
  maxOpen_ = count;
  // A higher limit may let several waiters go on at once.
  returned_.notify_all();
}

// Closes the idle connections now; those on lease are closed by giveBack when they return.
void Pool::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  open_ -= idle_.size();
  idle_.clear();
}

bool IsConnectionLost(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const PgError& pg) {
    // No code: libpq's own failure of the connection. Class 08: connection exceptions; 57P01 to
    // 57P03: the server shuts down or is not ready yet.
    return pg.Code.empty() || pg.Code.starts_with("08") || pg.Code == "57P01" ||
           pg.Code == "57P02" || pg.Code == "57P03";
  } catch (const std::exception& other) {
    // The loss may be wrapped in other errors, so the chain of causes is followed until it ends in
    // null.
    return IsConnectionLost(cause_of(other));
  }
}

// Runs work again from its start after each lost connection, so work must bear repeating. The
// waits are 250 ms, 500 ms, 1 s, 2 s, 4 s and then 5 s each. The 60 s limit is tested after a
// failure, so an attempt may begin somewhat later than that.
void WhileReconnecting(const Context& context, Clock& clock, const std::function<void()>& work,
                       const std::function<void(const std::exception_ptr&)>& retrying) {
  const Instant start = clock.monotonic();
  Duration wait = FIRST_RECONNECT_WAIT;
  for (;;) {
    try {
      return work();
    } catch (const std::exception&) {
      const std::exception_ptr failure = std::current_exception();
      if (!IsConnectionLost(failure) || context.done() ||
          clock.monotonic() - start >= RECONNECT_LIMIT) {
        throw;
      }
      if (retrying) retrying(failure);
    }
    if (!clock.sleep(context, wait)) context.throw_if_done();
    wait = std::min(2 * wait, LONGEST_RECONNECT_WAIT);
  }
}

}  // namespace qm::postgres
