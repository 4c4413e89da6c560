// The real server plus what the integration tests need to reach the data
// layer over HTTP: a table of their own and functions that run the entity
// operations on it. Never part of the shipped program.
#include <atomic>
#include <stdexcept>

#include "app.hpp"
#include "db/entities.hpp"
#include "http/form.hpp"
#include "services/audit.hpp"
#include "services/auth.hpp"
#include "services/scope.hpp"
#include "web/guard.hpp"

namespace {

using qordel::db::json;

const std::vector<qordel::db::Migration> kFixtureMigrations = {
    {9001, "test_notes", R"(
CREATE TABLE test_notes (
  id TEXT PRIMARY KEY,
  code TEXT UNIQUE,
  title TEXT,
  qty INTEGER,
  price REAL,
  active BOOLEAN,
  status TEXT,
  branch_id TEXT,
  tags JSON,
  meta JSON,
  due_at TIMESTAMP,
  created_at TIMESTAMP NOT NULL,
  updated_at TIMESTAMP NOT NULL
);
CREATE INDEX test_notes_branch_created ON test_notes (branch_id, created_at);
)"},
};

std::atomic<int> cached_loads{0};

json run_entity_op(qordel::App& app, const json& p) {
  qordel::db::Entities notes(app.db(), p.value("table", "test_notes"));
  const std::string op = p.value("op", "");
  const std::string sort = p.value("sort", std::string(qordel::db::kDefaultSort));
  const long limit = p.value("limit", qordel::db::kDefaultLimit);
  if (op == "list") return notes.list(sort, limit);
  if (op == "filter") return notes.filter(p.value("where", json::object()), sort, limit);
  if (op == "get") return notes.get(p.value("id", ""));
  if (op == "create") return notes.create(p.value("payload", json::object()));
  if (op == "update") return notes.update(p.value("id", ""), p.value("payload", json::object()));
  if (op == "delete") return notes.remove(p.value("id", ""));
  if (op == "bulkCreate") return notes.bulk_create(p.value("payloads", json::array()));
  throw std::invalid_argument("unknown op " + op);
}

void setup(qordel::App& app) {
  using qordel::http::Request;
  using qordel::http::Response;
  using qordel::web::Caller;
  namespace services = qordel::services;

  // People for the tests: an account and its users row in one call.
  app.router().post("/test/users", [&app](Request& req) {
    const auto body = qordel::http::parse_json_body(req);
    json fields = body.value("fields", json::object());
    auto account = app.db().write([&](qordel::db::Tx& tx) {
      return services::auth::create_account(tx, body.value("email", ""), body.value("password", ""),
                                            body.value("registered", true) ? fields : json::object());
    });
    if (!body.value("registered", true))
      app.db().write([&](qordel::db::Tx& tx) { tx.execute("DELETE FROM users WHERE id = ?", {account.id}); });
    return Response::json(200, {{"id", account.id}});
  });

  // A branch record's page and action, scoped like every real one.
  app.router().get("/test/notes/:id", qordel::web::signed_in(app, [&app](Request& req, Caller& caller) {
    auto row = qordel::db::Entities(app.db(), "test_notes").get(req.param("id"));
    return Response::json(200, services::requireVisible(caller.user, row));
  }));
  app.router().post("/test/notes/:id", qordel::web::action(app, [&app](Request& req, Caller& caller) {
    qordel::db::Entities notes(app.db(), "test_notes");
    services::requireVisible(caller.user, notes.get(req.param("id")));
    return Response::json(200, notes.update(req.param("id"), {{"status", "touched"}}));
  }));

  // A page behind the page gate, as every gated screen is.
  app.router().get("/test/gated/ck-orders", qordel::web::gated(app, "ck_orders", [](Request&, Caller&) {
    return Response::text(200, "central kitchen orders");
  }));

  auto& f = app.functions();
  f.add("test.scoped_notes", [](qordel::functions::Call& c) {
    return json(qordel::db::Entities(c.app.db(), "test_notes")
                    .filter(services::scopedFilter(c.user, c.payload.value("where", json::object())), "code", 0));
  });
  f.add("test.audit", [](qordel::functions::Call& c) {
    services::logAudit(c.app.db(), c.payload.value("as_system", false) ? json() : c.user,
                       c.payload.value("entry", json::object()));
    return json{{"ok", true}};
  });
  f.add("test.entity", [](qordel::functions::Call& c) { return run_entity_op(c.app, c.payload); });
  f.add("test.business_failure",
        [](qordel::functions::Call&) { return json{{"ok", false}, {"error", "Nothing to do"}}; });
  f.add("test.crash", [](qordel::functions::Call&) -> json {
    throw std::runtime_error("secret internal detail");
  });
  f.add("test.cached_notes", [](qordel::functions::Call& c) {
    auto rows = c.app.cache().get("test-notes", "test_notes", [&] {
      ++cached_loads;
      return json(qordel::db::Entities(c.app.db(), "test_notes").list());
    });
    return json{{"rows", rows.size()}, {"loads", cached_loads.load()}};
  });
}

}  // namespace

int main(int argc, char** argv) {
  return qordel::run_cli(argc, argv, {kFixtureMigrations, setup});
}
