// The database: a pool of connections to one engine, transactions, the
// schema registry, migrations and the change hub.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "db/changes.hpp"
#include "db/connection.hpp"
#include "db/schema.hpp"

namespace qordel::db {

struct Migration {
  int number;
  std::string name;
  std::string sql;  // portable DDL, see engine_ddl
};

// One unit of work on one connection. Writes inside it are committed
// together; their change events go out only after the commit.
class Tx {
 public:
  Tx(Connection& conn, const Schema& schema) : conn_(conn), schema_(schema) {}
  Engine engine() const { return conn_.engine(); }
  const Schema& schema() const { return schema_; }
  std::vector<json> query(const std::string& sql, const std::vector<json>& params = {}) {
    return conn_.query(sql, params);
  }
  long long execute(const std::string& sql, const std::vector<json>& params = {}) {
    return conn_.execute(sql, params);
  }
  void changed(ChangeEvent event) { events_.push_back(std::move(event)); }

 private:
  friend class Database;
  Connection& conn_;
  const Schema& schema_;
  std::vector<ChangeEvent> events_;
};

class Database {
 public:
  struct Options {
    std::chrono::seconds read_limit{30};
    std::chrono::seconds write_limit{25};
    size_t max_connections = 16;
  };

  // "sqlite:PATH" or "postgres://..." / "postgresql://...".
  static std::unique_ptr<Database> open(const std::string& url, Options options);
  ~Database();

  Engine engine() const { return engine_; }
  const Schema& schema() const { return schema_; }
  ChangeHub& changes() { return changes_; }
  std::chrono::seconds read_limit() const { return options_.read_limit; }
  std::chrono::seconds write_limit() const { return options_.write_limit; }

  // Applies the migrations not yet recorded in `schema_migrations`, each in
  // its own transaction, then reloads the schema registry. Call before
  // serving.
  void migrate(const std::vector<Migration>& migrations);
  std::vector<int> applied_migrations();

  // With PostgreSQL: start relaying change events between server instances.
  void start_change_relay();

  template <class F>
  auto read(F&& f) {
    return run<decltype(f(std::declval<Tx&>()))>(false, options_.read_limit, std::forward<F>(f));
  }
  template <class F>
  auto write(F&& f) {
    return run<decltype(f(std::declval<Tx&>()))>(true, options_.write_limit, std::forward<F>(f));
  }

 private:
  Database(std::string url, Engine engine, Options options);

  template <class R, class F>
  R run(bool write, std::chrono::seconds limit, F&& f) {
    if constexpr (std::is_void_v<R>) {
      run_tx(write, limit, [&](Tx& tx) { f(tx); });
    } else {
      std::optional<R> result;
      run_tx(write, limit, [&](Tx& tx) { result.emplace(f(tx)); });
      return std::move(*result);
    }
  }
  void run_tx(bool write, std::chrono::seconds limit, const std::function<void(Tx&)>& body);

  std::unique_ptr<Connection> acquire();
  void release(std::unique_ptr<Connection> conn);
  std::unique_ptr<Connection> connect() const;
  void relay_out(Tx& tx);
  void relay_in(const std::string& payload);

  std::string url_;
  Engine engine_;
  Options options_;
  Schema schema_;
  ChangeHub changes_;
  std::string instance_id_;

  std::mutex pool_mutex_;
  std::condition_variable pool_cv_;
  std::vector<std::unique_ptr<Connection>> idle_;
  size_t open_count_ = 0;

  struct Relay;
  std::unique_ptr<Relay> relay_;
};

}  // namespace qordel::db
