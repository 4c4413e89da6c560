// A database connection: the one seam between the data layer and an engine.
// SQL is written with `?` placeholders; each driver binds them positionally.
#pragma once

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qordel::db {

using json = nlohmann::json;

enum class Engine { sqlite, postgres };

// A failure reported by the engine, in the shape every caller sees:
// message, a code (SQLSTATE, engine code or "TIMEOUT"), an HTTP-like status,
// and optional details and hint.
struct DbError : std::runtime_error {
  DbError(std::string message, std::string code, int status,
          std::string details = {}, std::string hint = {})
      : std::runtime_error(std::move(message)),
        code(std::move(code)),
        status(status),
        details(std::move(details)),
        hint(std::move(hint)) {}
  std::string code;
  int status;
  std::string details;
  std::string hint;
};

// The engine gave up because the operation's time limit ran out.
struct TimeLimitExceeded : DbError {
  TimeLimitExceeded() : DbError("time limit exceeded", "TIMEOUT", 504) {}
};

class Connection {
 public:
  virtual ~Connection() = default;
  virtual Engine engine() const = 0;

  // Rows come back as JSON objects keyed by column name, values in the
  // engine's natural types (the schema layer normalises them).
  virtual std::vector<json> query(const std::string& sql,
                                  const std::vector<json>& params = {}) = 0;
  // Returns the number of rows changed.
  virtual long long execute(const std::string& sql,
                            const std::vector<json>& params = {}) = 0;

  virtual void begin_write() = 0;
  virtual void begin_read() = 0;
  virtual void commit() = 0;
  virtual void rollback() noexcept = 0;

  // Statements from now on fail with TimeLimitExceeded once `limit` has
  // passed (zero: no limit). Covers lock waits as well as work.
  virtual void set_time_limit(std::chrono::milliseconds limit) = 0;

  // False once the connection is unusable and must not return to the pool.
  virtual bool healthy() const = 0;
};

std::unique_ptr<Connection> open_sqlite(const std::string& path);
std::unique_ptr<Connection> open_postgres(const std::string& url);

}  // namespace qordel::db
