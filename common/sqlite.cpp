#include "common/sqlite.h"

#include <algorithm>
#include <array>
#include <list>
#include <utility>

#include <sqlite3.h>

#include "common/handle.h"
#include "common/text.h"

namespace qm::sqlite {
namespace {

using Statement = Handle<sqlite3_stmt, sqlite3_finalize>;

std::string_view view_of(const void* bytes, int size) {
  return {static_cast<const char*>(bytes), static_cast<std::size_t>(size)};
}

// A null pointer would mean NULL to SQLite.
const char* non_null(std::string_view text) { return text.empty() ? "" : text.data(); }

bool changes_rows(sqlite3_stmt* statement) {
  if (sqlite3_stmt_readonly(statement) != 0) return false;
  constexpr std::array<std::string_view, 5> VERBS = {"INSERT", "UPDATE", "DELETE", "REPLACE",
                                                     "WITH"};
  const std::string_view sql = text::trim(sqlite3_sql(statement));
  return std::ranges::any_of(VERBS, [&](std::string_view verb) {
    return text::equals_ignoring_case(sql.substr(0, verb.size()), verb);
  });
}

struct UserFunction {
  Connection::Function body;
  std::vector<std::string_view> arguments;  // kept between calls, which come once a row
};

struct SetResult {
  void operator()(std::monostate) const { sqlite3_result_null(call); }
  void operator()(std::int64_t integer) const { sqlite3_result_int64(call, integer); }
  void operator()(double real) const { sqlite3_result_double(call, real); }
  void operator()(const std::string& text) const {
    sqlite3_result_text64(call, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  }

  sqlite3_context* call;
};

void call_function(sqlite3_context* call, int count, sqlite3_value** values) noexcept {
  auto& function = *static_cast<UserFunction*>(sqlite3_user_data(call));
  try {
    function.arguments.clear();
    for (sqlite3_value* value : std::span(values, static_cast<std::size_t>(count))) {
      const void* bytes = sqlite3_value_text(value);
      function.arguments.push_back(view_of(bytes, sqlite3_value_bytes(value)));
    }
    std::visit(SetResult{call}, function.body(function.arguments).storage());
  } catch (const std::exception& error) {
    sqlite3_result_error(call, error.what(), -1);
  }
}

int call_collation(void* collation, int a_size, const void* a, int b_size, const void* b) noexcept {
  return (*static_cast<Connection::Collation*>(collation))(view_of(a, a_size), view_of(b, b_size));
}

}  // namespace

// The open database with all that belongs to it. It stays in place when its Connection moves.
class Session {
 public:
  Session(const std::filesystem::path& path, int flags) {
    // Counting memory takes one lock around every allocation of every connection, which threads
    // that use their own connections then wait for. Nothing reads the counts. This has to come
    // before SQLite initialises itself; later it changes nothing.
    static const int configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    (void)configured;
    sqlite3* opened = nullptr;
    const int result = sqlite3_open_v2(path.c_str(), &opened, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    database_.reset(opened);
    check(result);
  }

  sqlite3* get() const { return database_.get(); }

  void check(int result) const {
    if (result == SQLITE_OK) return;
    const char* message = sqlite3_errmsg(get());
    if (result == SQLITE_CONSTRAINT) throw IntegrityError(message);
    if (result == SQLITE_CORRUPT || result == SQLITE_NOTADB) throw CorruptionError(message);
    throw OperationalError(message);
  }

  void exec(const char* sql) const { check(sqlite3_exec(get(), sql, nullptr, nullptr, nullptr)); }

  bool in_transaction() const { return sqlite3_get_autocommit(get()) == 0; }

  // Lends a prepared statement until `give_back`.
  sqlite3_stmt* borrow(std::string_view sql) {
    auto found = statements_.find(sql);
    if (found == statements_.end()) found = statements_.try_emplace(std::string(sql)).first;
    // The same text may be in use by an enclosing loop.
    std::vector<Statement>& copies = found->second;
    const auto idle = std::ranges::find_if(copies, [&](const Statement& copy) {
      return std::ranges::find(lent_, copy.get()) == lent_.end();
    });
    sqlite3_stmt* statement =
        (idle != copies.end() ? *idle : copies.emplace_back(prepare(sql))).get();
    return lent_.emplace_back(statement);
  }

  void give_back(sqlite3_stmt* statement) noexcept {
    sqlite3_reset(statement);
    std::erase(lent_, statement);
  }

  UserFunction& keep(Connection::Function function) {
    return functions_.emplace_back(UserFunction{std::move(function), {}});
  }

  Connection::Collation& keep(Connection::Collation collation) {
    return collations_.emplace_back(std::move(collation));
  }

 private:
  Statement prepare(std::string_view sql) const {
    sqlite3_stmt* prepared = nullptr;
    check(sqlite3_prepare_v2(get(), sql.data(), static_cast<int>(sql.size()), &prepared, nullptr));
    return Statement(prepared);
  }

  // In this order: statements are released before the database, and callbacks after it.
  std::list<UserFunction> functions_;
  std::list<Connection::Collation> collations_;
  Handle<sqlite3, sqlite3_close_v2> database_;
  text::Map<std::vector<Statement>> statements_;
  std::vector<sqlite3_stmt*> lent_;
};

Cursor::Cursor(Session& session, std::string_view sql)
    : session_(&session), statement_(session.borrow(sql)) {}

Cursor::Cursor(Cursor&& other) noexcept
    : session_(other.session_),
      statement_(std::exchange(other.statement_, nullptr)),
      bound_(other.bound_),
      finished_(other.finished_),
      row_(std::move(other.row_)) {}

Cursor::~Cursor() {
  if (statement_ != nullptr) session_->give_back(statement_);
}

void Cursor::bind_value(const Value& value) {
  if (value.is_null()) {
    session_->check(sqlite3_bind_null(statement_, ++bound_));
  } else if (const auto* integer = std::get_if<std::int64_t>(&value.storage())) {
    session_->check(sqlite3_bind_int64(statement_, ++bound_, *integer));
  } else if (const auto* real = std::get_if<double>(&value.storage())) {
    session_->check(sqlite3_bind_double(statement_, ++bound_, *real));
  } else {
    bind_text(value.view());
  }
}

void Cursor::bind_text(std::string_view text) {
  session_->check(sqlite3_bind_text64(statement_, ++bound_, non_null(text), text.size(),
                                      SQLITE_TRANSIENT, SQLITE_UTF8));
}

const Row* Cursor::next() {
  if (finished_) return nullptr;
  if (bound_ != sqlite3_bind_parameter_count(statement_)) {
    throw std::logic_error(std::string("too few parameters for ") + sqlite3_sql(statement_));
  }
  if (!session_->in_transaction() && changes_rows(statement_)) session_->exec("BEGIN");
  const int result = sqlite3_step(statement_);
  if (result == SQLITE_ROW) {
    load_row();
    return &row_;
  }
  finished_ = true;
  if (result != SQLITE_DONE) session_->check(result);
  return nullptr;
}

void Cursor::load_row() {
  const int columns = sqlite3_column_count(statement_);
  if (!row_.names_) {
    auto names = std::make_shared<std::vector<std::string>>();
    for (int i = 0; i < columns; ++i) names->emplace_back(sqlite3_column_name(statement_, i));
    row_.names_ = std::move(names);
    row_.values_.resize(columns);
  }
  for (int i = 0; i < columns; ++i) {
    Value::Storage& value = row_.values_[i].storage_;
    switch (sqlite3_column_type(statement_, i)) {
      case SQLITE_NULL:
        value = std::monostate();
        break;
      case SQLITE_INTEGER:
        value = static_cast<std::int64_t>(sqlite3_column_int64(statement_, i));
        break;
      case SQLITE_FLOAT:
        value = sqlite3_column_double(statement_, i);
        break;
      default:
        const void* bytes = sqlite3_column_blob(statement_, i);
        if (!std::holds_alternative<std::string>(value)) value = std::string();
        std::get<std::string>(value) = view_of(bytes, sqlite3_column_bytes(statement_, i));
    }
  }
}

Connection::Connection(const std::filesystem::path& path, Duration busy_timeout, Access access)
    : session_(std::make_unique<Session>(path, access == Access::create
                                                   ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE
                                                   : SQLITE_OPEN_READONLY)) {
  sqlite3_busy_timeout(session_->get(), static_cast<int>(busy_timeout / 1ms));
}

Connection::Connection(Connection&&) noexcept = default;
Connection& Connection::operator=(Connection&&) noexcept = default;
Connection::~Connection() = default;

void Connection::execute_script(const std::string& script) {
  commit();
  session_->exec(script.c_str());
}

void Connection::commit() {
  if (session_->in_transaction()) session_->exec("COMMIT");
}

void Connection::replace_with(const std::filesystem::path& source) {
  commit();
  const Session from(source, SQLITE_OPEN_READONLY);
  sqlite3_backup* backup = sqlite3_backup_init(session_->get(), "main", from.get(), "main");
  if (backup == nullptr) session_->check(sqlite3_errcode(session_->get()));
  const int stepped = sqlite3_backup_step(backup, -1);
  const int finished = sqlite3_backup_finish(backup);
  if (stepped != SQLITE_DONE) session_->check(finished != SQLITE_OK ? finished : stepped);
}

void Connection::add_function(const char* name, int arguments, Function function) {
  session_->check(sqlite3_create_function(
      session_->get(), name, arguments, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
      &session_->keep(std::move(function)), call_function, nullptr, nullptr));
}

void Connection::add_collation(const char* name, Collation collation) {
  session_->check(sqlite3_create_collation(session_->get(), name, SQLITE_UTF8,
                                           &session_->keep(std::move(collation)), call_collation));
}

std::vector<Row> Connection::collect(Cursor cursor) {
  std::vector<Row> rows;
  for (const Row& row : cursor) rows.push_back(row);
  return rows;
}

std::optional<Row> Connection::first_of(Cursor cursor) {
  if (cursor.next() == nullptr) return std::nullopt;
  return std::move(cursor.row_);
}

Changes Connection::run(Cursor cursor) {
  while (cursor.next() != nullptr) continue;
  return {sqlite3_changes(session_->get()), sqlite3_last_insert_rowid(session_->get())};
}

std::string placeholders(std::size_t count) {
  return text::join(std::vector<std::string_view>(count, "?"), ",");
}

}  // namespace qm::sqlite
