// PostgreSQL driver over libpq. Parameters travel as text and the server
// infers their types from context, so the same `?` SQL serves both engines.
#include <libpq-fe.h>

#include "db/connection.hpp"
#include "db/postgres.hpp"

namespace qordel::db {
namespace {

// OIDs of the built-in types we turn into JSON values.
// JSON columns stay text here: the schema layer parses them for both engines.
constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kFloat4 = 700, kFloat8 = 701,
              kNumeric = 1700, kTimestamptz = 1184;

// Builds a DbError from a failed result. When the result carries no primary message, as when res
// is null, it falls back to the connection's message, with the trailing newlines and spaces libpq
// leaves trimmed off. Four listed SQLSTATEs become 409. Any other code of classes 22 or 23, and
// 42703, become 400. Everything else is 500, and an empty state is reported under the code
// "PGRST".
DbError error_from(PGresult* res, PGconn* conn) {
  auto field = [&](int f) {
    const char* v = res ? PQresultErrorField(res, f) : nullptr;
    return std::string(v ? v : "");
  };
  std::string state = field(PG_DIAG_SQLSTATE);
  std::string message = field(PG_DIAG_MESSAGE_PRIMARY);
  if (message.empty()) message = PQerrorMessage(conn);
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  int status = 500;
  if (state == "23505" || state == "23503" || state == "40001" || state == "40P01") status = 409;
  else if (state.rfind("22", 0) == 0 || state.rfind("23", 0) == 0 || state == "42703") status = 400;
  return DbError(message, state.empty() ? "PGRST" : state, status, field(PG_DIAG_MESSAGE_DETAIL),
                 field(PG_DIAG_MESSAGE_HINT));
}

// Turns a JSON parameter into the text libpq sends. Booleans become true/false and strings lose
// their JSON quotes. Numbers, arrays and objects are sent as their JSON dump, so a JSON column
// receives valid JSON text. Null never reaches the server as "null", because run() passes a null
// pointer instead.
std::string to_param(const json& p) {
  switch (p.type()) {
    case json::value_t::boolean: return p.get<bool>() ? "true" : "false";
    case json::value_t::string: return p.get<std::string>();
    default: return p.dump();
  }
}

}  // namespace

// Keeps the first 19 characters, replaces the date/time space with 'T', then pads or cuts the
// fraction to exactly three digits: ".5" becomes ".500", ".12345" becomes ".123", and no fraction
// gives ".000". Text shorter than 19 characters is returned unchanged.
std::string iso_from_pg_timestamp(std::string_view v) {
  // "2026-12-16 07:52:17.12345+00" -> "2026-12-16T07:52:17.123Z"; the session
  // runs in UTC so the offset is always +00.
  if (v.size() < 19) return std::string(v);
  std::string out(v.substr(0, 19));
  out[10] = 'T';
  std::string frac;
  size_t i = 19;
  if (i < v.size() && v[i] == '.') {
    ++i;
    while (i < v.size() && std::isdigit(static_cast<unsigned char>(v[i]))) frac += v[i++];
  }
  frac.resize(3, '0');
  return out + "." + frac + "Z";
}

// Numbers each `?` in order of appearance, so `a = ? AND b = '?'` becomes `a = $1 AND b = '?'`. A
// `?` inside single- or double-quoted text is copied as is, since a quote closes only on the same
// character that opened it.
std::string positional_placeholders(std::string_view sql) {
  std::string out;
  out.reserve(sql.size() + 16);
  int n = 0;
  char quote = 0;
  for (char c : sql) {
    if (quote) {
      if (c == quote) quote = 0;
      out += c;
    } else if (c == '\'' || c == '"') {
      quote = c;
      out += c;
    } else if (c == '?') {
      out += '$' + std::to_string(++n);
    } else {
      out += c;
    }
  }
  return out;
}

namespace {

// Wraps one libpq connection per instance. Every statement goes through run(), which throws on
// failure, so query and execute only ever see successful results.
class PgConnection final : public Connection {
 public:
  // A failed connection is finished before throwing so the handle is not leaked. The session is
  // then switched to UTC at once, so timestamptz values come back with the +00 offset that
  // iso_from_pg_timestamp drops.
  explicit PgConnection(const std::string& url) : conn_(PQconnectdb(url.c_str())) {
    if (PQstatus(conn_) != CONNECTION_OK) {
      std::string msg = PQerrorMessage(conn_);
      PQfinish(conn_);
      conn_ = nullptr;
      throw DbError("cannot connect to PostgreSQL: " + msg, "OPEN", 500);
    }
    execute("SET TIME ZONE 'UTC'", {});
  }
  ~PgConnection() override {
    if (conn_) PQfinish(conn_);
  }

  Engine engine() const override { return Engine::postgres; }

  // Builds one object per row keyed by column name. SQL NULL becomes JSON null and other cells go
  // through value() by their type OID. If two result columns share a name, the later one wins.
  std::vector<json> query(const std::string& sql, const std::vector<json>& params) override {
    PGresult* res = run(sql, params);
    std::vector<json> rows;
    const int nrows = PQntuples(res), ncols = PQnfields(res);
    rows.reserve(nrows);
    for (int r = 0; r < nrows; ++r) {
      json row = json::object();
      for (int c = 0; c < ncols; ++c) {
        row[PQfname(res, c)] =
            PQgetisnull(res, r, c) ? json(nullptr) : value(PQftype(res, c), PQgetvalue(res, r, c));
      }
      rows.push_back(std::move(row));
    }
    PQclear(res);
    return rows;
  }

  // Returns the affected-row count libpq reports. Commands with no count, such as BEGIN or SET,
  // give an empty string and therefore 0.
  long long execute(const std::string& sql, const std::vector<json>& params) override {
    PGresult* res = run(sql, params);
    const char* n = PQcmdTuples(res);
    long long changed = (n && *n) ? std::stoll(n) : 0;
    PQclear(res);
    return changed;
  }

  void begin_write() override { execute("BEGIN", {}); }
  void begin_read() override { execute("BEGIN READ ONLY", {}); }
  void commit() override { execute("COMMIT", {}); }
  // Skips ROLLBACK when no transaction is open and ignores its result, so it can run from cleanup
  // paths without throwing.
  void rollback() noexcept override {
    if (PQtransactionStatus(conn_) == PQTRANS_IDLE) return;
    PGresult* res = PQexec(conn_, "ROLLBACK");
    PQclear(res);
  }

  // The last limit is remembered so the SET is sent only when the value changes. limit_ starts at
  // 0, so a first request for 0 sends nothing.
  void set_time_limit(std::chrono::milliseconds limit) override {
    if (limit == limit_) return;
    execute("SET statement_timeout = " + std::to_string(limit.count()), {});
    limit_ = limit;
  }

  bool healthy() const override { return PQstatus(conn_) == CONNECTION_OK; }

 private:
  // Parameters are converted to text first and kept alive in `texts` for the call, since `values`
  // only points into them. JSON null is sent as a null pointer, meaning SQL NULL. Without
  // parameters the SQL goes through PQexec unchanged, so a literal `?` there is not rewritten.
  // SQLSTATE 57014 is raised as TimeLimitExceeded and any other failure as the DbError from
  // error_from.
  PGresult* run(const std::string& sql, const std::vector<json>& params) {
    std::vector<std::string> texts;
    std::vector<const char*> values;
    texts.reserve(params.size());
    for (const auto& p : params) texts.push_back(to_param(p));
    for (size_t i = 0; i < params.size(); ++i)
      values.push_back(params[i].is_null() ? nullptr : texts[i].c_str());
    const std::string text = params.empty() ? sql : positional_placeholders(sql);
    PGresult* res = params.empty()
                        ? PQexec(conn_, text.c_str())
                        : PQexecParams(conn_, text.c_str(), static_cast<int>(params.size()),
                                       nullptr, values.data(), nullptr, nullptr, 0);
    const auto status = PQresultStatus(res);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return res;
    DbError err = error_from(res, conn_);
    PQclear(res);
    if (err.code == "57014") throw TimeLimitExceeded();
    throw err;
  }

  // Booleans arrive as "t" or "f". All integer widths become 64-bit integers, and float and
  // numeric types become doubles. Every other type stays text, JSON columns included.
  static json value(Oid type, const char* text) {
    switch (type) {
      case kBool: return text[0] == 't';
      case kInt2:
      case kInt4:
      case kInt8: return std::stoll(text);
      case kFloat4:
      case kFloat8:
      case kNumeric: return std::stod(text);
      case kTimestamptz: return iso_from_pg_timestamp(text);
      default: return std::string(text);
    }
  }

  PGconn* conn_;
  std::chrono::milliseconds limit_{0};
};

}  // namespace

std::unique_ptr<Connection> open_postgres(const std::string& url) {
  return std::make_unique<PgConnection>(url);
}

}  // namespace qordel::db

#include <poll.h>

#include <spdlog/spdlog.h>

namespace qordel::db {

// The thread is started only after all members are set, because loop() reads them.
PgListener::PgListener(std::string url, std::string channel,
                       std::function<void(const std::string&)> on_payload)
    : url_(std::move(url)), channel_(std::move(channel)), on_payload_(std::move(on_payload)) {
  thread_ = std::thread([this] { loop(); });
}

// Setting stop_ ends the loop within one 250 ms poll wait or sleep step, so join returns promptly.
PgListener::~PgListener() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

// Each pass opens a fresh connection and issues LISTEN. It then polls the socket in 250 ms steps
// so stop_ is checked regularly, and drains every pending notification after each read. A callback
// exception is logged rather than allowed to end the thread. When connecting, LISTEN or the socket
// fails, the pass logs, closes and waits about one second before reconnecting.
void PgListener::loop() {
  while (!stop_) {
    PGconn* conn = PQconnectdb(url_.c_str());
    if (PQstatus(conn) == CONNECTION_OK) {
      PGresult* res = PQexec(conn, ("LISTEN " + channel_).c_str());
      const bool listening = PQresultStatus(res) == PGRES_COMMAND_OK;
      PQclear(res);
      while (listening && !stop_ && PQstatus(conn) == CONNECTION_OK) {
        pollfd pfd{PQsocket(conn), POLLIN, 0};
        if (poll(&pfd, 1, 250) < 0) break;
        if (!PQconsumeInput(conn)) break;
        while (PGnotify* n = PQnotifies(conn)) {
          std::string payload = n->extra ? n->extra : "";
          PQfreemem(n);
          try {
            on_payload_(payload);
          } catch (const std::exception& e) {
            spdlog::warn("[changes] relayed event failed: {}", e.what());
          }
        }
      }
    }
    if (!stop_) spdlog::warn("[changes] change relay connection lost: {}", PQerrorMessage(conn));
    PQfinish(conn);
    for (int i = 0; i < 4 && !stop_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
}

}  // namespace qordel::db
