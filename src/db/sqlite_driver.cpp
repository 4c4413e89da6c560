// SQLite driver: WAL, foreign keys on, full sync (a crash keeps every
// committed write), and time limits enforced through SQLite's busy and
// progress handlers so a waiting or long statement fails instead of hanging.
#include <sqlite3.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <thread>

#include "db/connection.hpp"

namespace qordel::db {
namespace {

using Clock = std::chrono::steady_clock;

class SqliteConnection final : public Connection {
 public:
  explicit SqliteConnection(const std::string& path)
      : db_(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_FULLMUTEX) {
    db_.exec("PRAGMA journal_mode=WAL");
    db_.exec("PRAGMA synchronous=FULL");
    db_.exec("PRAGMA foreign_keys=ON");
    // A larger page cache and memory-mapped reads: lists are read far more
    // often than written.
    db_.exec("PRAGMA cache_size=-32000");
    db_.exec("PRAGMA mmap_size=268435456");
    // `$like` is case-sensitive, `$ilike` is not; SQLite's LIKE is
    // case-insensitive unless told otherwise.
    db_.exec("PRAGMA case_sensitive_like=ON");
    // A statement blocked by another writer's lock calls on_busy instead of failing at once; every
    // 2000 VM steps SQLite calls on_progress, and a nonzero return aborts the statement with
    // SQLITE_INTERRUPT.
    sqlite3_busy_handler(db_.getHandle(), &SqliteConnection::on_busy, this);
    sqlite3_progress_handler(db_.getHandle(), 2000, &SqliteConnection::on_progress, this);
  }

  Engine engine() const override { return Engine::sqlite; }

  std::vector<json> query(const std::string& sql, const std::vector<json>& params) override {
    return guarded([&] {
      SQLite::Statement stmt(db_, sql);
      bind(stmt, params);
      std::vector<json> rows;
      const int n = stmt.getColumnCount();
      while (stmt.executeStep()) {
        json row = json::object();
        // Rows are objects keyed by column name; if two result columns share a name, the later one
        // overwrites the earlier.
        for (int i = 0; i < n; ++i) row[stmt.getColumnName(i)] = column_value(stmt.getColumn(i));
        rows.push_back(std::move(row));
      }
      return rows;
    });
  }

  long long execute(const std::string& sql, const std::vector<json>& params) override {
    return guarded([&]() -> long long {
      // Parameterless SQL goes through Database::exec, which can run several semicolon-separated
      // statements such as a migration script; SQL with placeholders is prepared as a single
      // statement.
      if (params.empty() && sql.find('?') == std::string::npos) return db_.exec(sql);
      SQLite::Statement stmt(db_, sql);
      bind(stmt, params);
      return stmt.exec();
    });
  }

  // IMMEDIATE takes the write lock at BEGIN, so any wait for another writer happens here under the
  // busy handler rather than midway through the transaction.
  void begin_write() override { execute("BEGIN IMMEDIATE", {}); }
  void begin_read() override { execute("BEGIN", {}); }
  void commit() override { execute("COMMIT", {}); }
  void rollback() noexcept override {
    // In autocommit mode no transaction is open, so there is nothing to undo; a ROLLBACK that
    // throws instead marks the connection unhealthy.
    if (sqlite3_get_autocommit(db_.getHandle())) return;
    try {
      db_.exec("ROLLBACK");
    } catch (...) {
      broken_ = true;
    }
  }

  void set_time_limit(std::chrono::milliseconds limit) override {
    // The deadline is absolute and covers every statement until it is set again; zero or a
    // negative limit clears it, and the default time_point is the "no limit" marker.
    deadline_ = limit.count() > 0 ? Clock::now() + limit : Clock::time_point{};
  }

  bool healthy() const override { return !broken_; }

 private:
  // Without a limit of its own, a statement still never waits more than this
  // for a lock.
  static constexpr auto kDefaultLockWait = std::chrono::seconds(25);

  template <class F>
  auto guarded(F&& f) -> decltype(f()) {
    // Restarted for each statement, so the 25-second default lock wait counts from this
    // statement's start.
    started_ = Clock::now();
    try {
      return f();
    } catch (const SQLite::Exception& e) {
      const int code = e.getErrorCode();
      // SQLITE_INTERRUPT only comes from on_progress stopping a statement; BUSY counts as a time
      // limit only once on_busy has given up at the deadline.
      if (code == SQLITE_INTERRUPT || (code == SQLITE_BUSY && deadline_passed())) {
        throw TimeLimitExceeded();
      }
      throw translate(e);
    }
  }

  static DbError translate(const SQLite::Exception& e) {
    const int ext = e.getExtendedErrorCode();
    std::string code = sqlite3_errstr(e.getErrorCode());
    int status = 500;
    // Constraint failures get the standard SQLSTATE integrity codes and a client status; e.g. a
    // duplicate primary key gives "23505" with 409. Other errors keep SQLite's own message text as
    // the code, with 503 for BUSY and 500 for the rest.
    switch (ext) {
      case SQLITE_CONSTRAINT_UNIQUE:
      case SQLITE_CONSTRAINT_PRIMARYKEY:
        code = "23505";
        status = 409;
        break;
      case SQLITE_CONSTRAINT_NOTNULL:
        code = "23502";
        status = 400;
        break;
      case SQLITE_CONSTRAINT_FOREIGNKEY:
        code = "23503";
        status = 409;
        break;
      case SQLITE_CONSTRAINT_CHECK:
        code = "23514";
        status = 400;
        break;
      default:
        if (e.getErrorCode() == SQLITE_BUSY) status = 503;
    }
    return DbError(e.what(), code, status);
  }

  bool deadline_passed() const {
    const auto deadline =
        deadline_ == Clock::time_point{} ? started_ + kDefaultLockWait : deadline_;
    return Clock::now() >= deadline;
  }

  static int on_busy(void* self, int attempt) {
    auto* c = static_cast<SqliteConnection*>(self);
    if (c->deadline_passed()) return 0;
    // Sleeps 1 ms for the first ten attempts, then 5 ms, until the deadline; returning 0 makes the
    // statement fail with SQLITE_BUSY.
    std::this_thread::sleep_for(std::chrono::milliseconds(attempt < 10 ? 1 : 5));
    return 1;
  }

  static int on_progress(void* self) {
    auto* c = static_cast<SqliteConnection*>(self);
    // Only an explicit limit stops a running statement; the default 25 s bounds lock waits alone.
    return c->deadline_ != Clock::time_point{} && Clock::now() >= c->deadline_ ? 1 : 0;
  }

  static void bind(SQLite::Statement& stmt, const std::vector<json>& params) {
    // SQLite parameter indexes start at 1.
    int i = 1;
    for (const auto& p : params) {
      switch (p.type()) {
        case json::value_t::null: stmt.bind(i, nullptr); break;
        case json::value_t::boolean: stmt.bind(i, p.get<bool>() ? 1 : 0); break;
        case json::value_t::number_integer:
        // Unsigned numbers are read as long long before binding as 64-bit.
        case json::value_t::number_unsigned: stmt.bind(i, static_cast<int64_t>(p.get<long long>())); break;
        case json::value_t::number_float: stmt.bind(i, p.get<double>()); break;
        case json::value_t::string: stmt.bind(i, p.get_ref<const std::string&>()); break;
        default: stmt.bind(i, p.dump()); break;  // JSON column values as text
      }
      ++i;
    }
  }

  static json column_value(const SQLite::Column& c) {
    switch (c.getType()) {
      case SQLITE_INTEGER: return c.getInt64();
      case SQLITE_FLOAT: return c.getDouble();
      case SQLITE_NULL: return nullptr;
      // Text and blobs both come back as strings; booleans come back as integers 0 or 1.
      default: return c.getString();
    }
  }

  SQLite::Database db_;
  Clock::time_point deadline_{};
  Clock::time_point started_{};
  bool broken_ = false;
};

}  // namespace

std::unique_ptr<Connection> open_sqlite(const std::string& path) {
  try {
    return std::make_unique<SqliteConnection>(path);
  } catch (const SQLite::Exception& e) {
    throw DbError(std::string("cannot open SQLite database ") + path + ": " + e.what(),
                  "OPEN", 500);
  }
}

}  // namespace qordel::db
