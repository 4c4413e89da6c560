/*
 * Implements the connection pool, transactions, migrations and the change relay between server
 * instances. A transaction takes a pooled connection and runs the body on a Tx that collects
 * change events. Those events are published to the local hub only after commit and after the
 * connection has returned to the pool. With PostgreSQL, each write transaction also sends its
 * events through pg_notify, and a PgListener on the same channel feeds relay_in, which drops
 * messages carrying this instance's id.
 */
#include "db/database.hpp"

#include <filesystem>

#include <spdlog/spdlog.h>

#include "db/postgres.hpp"
#include "db/values.hpp"

namespace qordel::db {

namespace {

constexpr const char* kChannel = "qordel_changes";
// NOTIFY payloads must stay under 8000 bytes; larger events travel through
// the change_events table and the notice carries only their id.
constexpr size_t kInlinePayloadLimit = 7000;

bool starts_with(const std::string& s, std::string_view prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

struct Database::Relay {
  std::unique_ptr<PgListener> listener;
};

std::unique_ptr<Database> Database::open(const std::string& url, Options options) {
  Engine engine;
  if (starts_with(url, "sqlite:")) {
    engine = Engine::sqlite;
    // substr(7) strips the "sqlite:" prefix. The parent folder is created so that a path in a new
    // folder can be opened.
    const std::filesystem::path path = url.substr(7);
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  } else if (starts_with(url, "postgres://") || starts_with(url, "postgresql://")) {
    engine = Engine::postgres;
  } else {
    throw DbError("unsupported database URL (use sqlite:PATH or postgres://...)", "CONFIG", 500);
  }
  std::unique_ptr<Database> db(new Database(url, engine, options));
  // The first connection also loads the schema registry, so open throws when the engine is
  // unreachable or the schema cannot be read.
  auto conn = db->acquire();  // fail now, not at the first request
  db->schema_.load(*conn);
  db->release(std::move(conn));
  return db;
}

Database::Database(std::string url, Engine engine, Options options)
    : url_(std::move(url)), engine_(engine), options_(options), instance_id_(new_uuid()) {}

// The listener is stopped first, while the hub and pool its callback reaches through relay_in are
// still alive.
Database::~Database() { relay_.reset(); }

std::unique_ptr<Connection> Database::connect() const {
  return engine_ == Engine::sqlite ? open_sqlite(url_.substr(7)) : open_postgres(url_);
}

std::unique_ptr<Connection> Database::acquire() {
  {
    std::unique_lock lock(pool_mutex_);
    // open_count_ counts both handed-out and idle connections. It is raised before connecting, so
    // callers running in parallel cannot exceed max_connections while the lock is released during
    // connect.
    pool_cv_.wait(lock, [&] { return !idle_.empty() || open_count_ < options_.max_connections; });
    if (!idle_.empty()) {
      auto conn = std::move(idle_.back());
      idle_.pop_back();
      return conn;
    }
    ++open_count_;
  }
  try {
    return connect();
  } catch (...) {
    // A failed connect gives back its slot and wakes one waiting caller.
    std::lock_guard lock(pool_mutex_);
    --open_count_;
    pool_cv_.notify_one();
    throw;
  }
}

void Database::release(std::unique_ptr<Connection> conn) {
  std::lock_guard lock(pool_mutex_);
  // A null or unhealthy connection is dropped and its slot freed. In either case one waiting
  // caller is woken.
  if (conn && conn->healthy()) idle_.push_back(std::move(conn));
  else --open_count_;
  pool_cv_.notify_one();
}

void Database::run_tx(bool write, std::chrono::seconds limit,
                      const std::function<void(Tx&)>& body) {
  auto conn = acquire();
  Tx tx(*conn, schema_);
  try {
    // The limit is set before begin, so waiting on begin counts against it. It is cleared after
    // commit so a pooled connection carries no limit into its next use.
    conn->set_time_limit(limit);
    write ? conn->begin_write() : conn->begin_read();
    body(tx);
    // relay_out runs before commit, so the notices commit or roll back together with the data.
    if (write && engine_ == Engine::postgres) relay_out(tx);
    conn->commit();
    conn->set_time_limit(std::chrono::milliseconds(0));
  } catch (...) {
    conn->rollback();
    // If clearing the limit fails, the connection is discarded. Releasing a null connection only
    // frees its slot.
    try {
      conn->set_time_limit(std::chrono::milliseconds(0));
    } catch (...) {
      conn.reset();  // unusable; the pool opens a fresh one
    }
    release(std::move(conn));
    throw;
  }
  release(std::move(conn));
  // Local subscribers see events only after the connection is back in the pool. A body that throws
  // publishes nothing.
  for (const auto& e : tx.events_) changes_.publish(e);
}

void Database::relay_out(Tx& tx) {
  // Sent inside the transaction: PostgreSQL delivers notices only on commit.
  for (const auto& e : tx.events_) {
    json message = {{"origin", instance_id_}, {"event", e.to_json()}};
    std::string payload = message.dump();
    // Above 7000 bytes, the event goes into change_events and the notice carries only origin and
    // ref. Each oversized event also deletes stored events older than ten minutes.
    if (payload.size() > kInlinePayloadLimit) {
      const auto id = new_uuid();
      // Kept only as long as a listener could still be fetching them.
      tx.execute("DELETE FROM change_events WHERE created_at < ?",
                 {iso_from_now(-std::chrono::minutes(10))});
      tx.execute("INSERT INTO change_events (id, payload, created_at) VALUES (?, ?, ?)",
                 {id, e.to_json().dump(), now_iso()});
      payload = json{{"origin", instance_id_}, {"ref", id}}.dump();
    }
    tx.execute("SELECT pg_notify(?, ?)", {kChannel, payload});
  }
}

void Database::relay_in(const std::string& payload) {
  // Parsing without exceptions turns malformed text into a discarded value. That value is not an
  // object, so it is ignored like a message from this instance.
  const auto message = json::parse(payload, nullptr, false);
  if (!message.is_object() || message.value("origin", "") == instance_id_) return;
  if (message.contains("event")) {
    changes_.publish(ChangeEvent::from_json(message["event"]));
  } else if (message.contains("ref")) {
    // The stored event is fetched in a read transaction of its own. If the row has already been
    // pruned, nothing is published.
    auto rows = read([&](Tx& tx) {
      return tx.query("SELECT payload FROM change_events WHERE id = ?", {message["ref"]});
    });
    if (!rows.empty()) {
      auto& p = rows[0]["payload"];
      // The payload column may come back as text or as parsed JSON, so both are accepted.
      changes_.publish(ChangeEvent::from_json(p.is_string() ? json::parse(p.get<std::string>()) : p));
    }
  }
}

void Database::start_change_relay() {
  // Calling this again, or on SQLite, does nothing.
  if (engine_ != Engine::postgres || relay_) return;
  relay_ = std::make_unique<Relay>();
  relay_->listener = std::make_unique<PgListener>(
      url_, kChannel, [this](const std::string& payload) { relay_in(payload); });
}

std::vector<int> Database::applied_migrations() {
  return read([](Tx& tx) {
    std::vector<int> out;
    for (auto& r : tx.query("SELECT version FROM schema_migrations ORDER BY version"))
      out.push_back(static_cast<int>(r["version"].get<long long>()));
    return out;
  });
}

void Database::migrate(const std::vector<Migration>& migrations) {
  // The bookkeeping table is created in its own transaction before any migration checks it.
  write([&](Tx& tx) {
    tx.execute(engine_ddl(engine_,
                          "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, "
                          "name TEXT NOT NULL, applied_at TIMESTAMP NOT NULL)"));
  });
  for (const auto& m : migrations) {
    write([&](Tx& tx) {
      // Two instances starting together: the second waits here, then skips.
      if (engine_ == Engine::postgres) tx.query("SELECT pg_advisory_xact_lock(4242)");
      if (!tx.query("SELECT 1 AS done FROM schema_migrations WHERE version = ?", {m.number}).empty())
        return;
      spdlog::info("[migrate] applying {:04d}_{}", m.number, m.name);
      tx.execute(engine_ddl(engine_, m.sql));
      tx.execute("INSERT INTO schema_migrations (version, name, applied_at) VALUES (?, ?, ?)",
                 {m.number, m.name, now_iso()});
    });
  }
  // The registry is reloaded so that later transactions see tables and columns added by the
  // migrations.
  auto conn = acquire();
  schema_.load(*conn);
  release(std::move(conn));
}

}  // namespace qordel::db
