// The real server plus what the integration tests need to reach the data
// layer over HTTP: a table of their own and functions that run the entity
// operations on it. Never part of the shipped program.
#include <atomic>
#include <stdexcept>

#include "app.hpp"
#include "fixture_quantities.hpp"
#include "db/entities.hpp"
#include "http/form.hpp"
#include "services/audit.hpp"
#include "services/auth.hpp"
#include "services/order_steps.hpp"
#include "services/revisions.hpp"
#include "services/scope.hpp"
#include "core/identity.hpp"
#include "web/guard.hpp"
#include "web/page.hpp"
#include "web/templates.hpp"
#include "web/ui.hpp"

namespace {

using qordel::db::json;

// Migration 9001 creates the integration tests' own table. It has one column of each stored kind
// (text, unique code, integer, real, boolean, JSON, timestamp) and an index on branch_id with
// created_at.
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

// Counts how often the cached_notes loader actually ran, so a test can tell a cache hit from a
// reload. It is atomic so concurrent requests can increment it.
std::atomic<int> cached_loads{0};

// Maps a payload's "op" onto the matching Entities call. The table defaults to test_notes, sort
// and limit default to the data layer's own defaults, and a missing id becomes "". Any other op
// throws std::invalid_argument.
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

// Registers every test route and function. It is handed to run_cli together with the fixture
// migrations.
void setup(qordel::App& app) {
  using qordel::http::Request;
  using qordel::http::Response;
  using qordel::web::Caller;
  namespace services = qordel::services;

  // People for the tests: an account and its users row in one call.
  app.router().post("/test/users", [&app](Request& req) {
    // "registered" defaults to true. When it is false, the account is created without the fields,
    // and its users row is deleted in a second transaction.
    const auto body = qordel::http::parse_json_body(req);
    json fields = body.value("fields", json::object());
    // create_account runs inside its own write transaction. The returned account id is used both
    // for the deletion and for the response.
    auto account = app.db().write([&](qordel::db::Tx& tx) {
      return services::auth::create_account(tx, body.value("email", ""), body.value("password", ""),
                                            body.value("registered", true) ? fields : json::object());
    });
    // Deleting the users row leaves an account that has no users record, for tests of signed-in
    // callers without a profile.
    if (!body.value("registered", true))
      app.db().write([&](qordel::db::Tx& tx) { tx.execute("DELETE FROM users WHERE id = ?", {account.id}); });
    return Response::json(200, {{"id", account.id}});
  });

  // A branch record's page and action, scoped like every real one.
  app.router().get("/test/notes/:id", qordel::web::signed_in(app, [&app](Request& req, Caller& caller) {
    // The note is fetched by its path id and passed through requireVisible with the caller's user,
    // and that result is what gets returned.
    auto row = qordel::db::Entities(app.db(), "test_notes").get(req.param("id"));
    return Response::json(200, services::requireVisible(caller.user, row));
  }));
  app.router().post("/test/notes/:id", qordel::web::action(app, [&app](Request& req, Caller& caller) {
    qordel::db::Entities notes(app.db(), "test_notes");
    // The visibility check comes before the update, so the update runs only if requireVisible
    // returns for this caller.
    services::requireVisible(caller.user, notes.get(req.param("id")));
    return Response::json(200, notes.update(req.param("id"), {{"status", "touched"}}));
  }));

  // A page behind the page gate, as every gated screen is.
  app.router().get("/test/gated/ck-orders", qordel::web::gated(app, "ck_orders", [](Request&, Caller&) {
    // A fixed body, reached only through the "ck_orders" page gate.
    return Response::text(200, "central kitchen orders");
  }));

  // The quantity page and its POST route are registered on the same app.
  install_quantity_fixture(app);

  // The shared screen pieces on one page, for the browser tests.
  app.screen("/test/components", [&app](Request& req, Caller& caller) {
    // The last status is not in the badge table, so it shows the grey fallback tone next to known
    // statuses.
    std::string body = "<h1>Components</h1><div id=\"badges\">";
    for (const char* s : {"Draft", "Pending Area Manager Review", "Approved by Store Manager", "Ready for Pickup",
                          "Rejected by Quality", "Closed", "Expired", "Some Future Status"})
      body += qordel::web::render("partials/status_badge", qordel::web::statusBadge(s));
    body += "</div><div id=\"actors\">";
    // Users and branches are maps keyed by email and id. The three actors are: a known user, an
    // unknown email that has only a snapshot name, and null, which actorLabel turns into "System".
    const json users = {{"sara@q.test", {{"email", "sara@q.test"}, {"full_name", "Sara Al Qahtani"},
                                         {"app_role", "area_manager"}, {"assigned_branch_ids", {"b1"}}}}};
    const json branches = {{"b1", {{"id", "b1"}, {"name", "Olaya"}, {"code", "OLY"}}}};
    for (const auto& actor : {qordel::core::resolveActor("sara@q.test", users, branches),
                              qordel::core::resolveActor("omar.k@q.test", users, branches, {"Omar Snapshot"}),
                              json(nullptr)})
      body += "<div class=\"actor-row\">" + qordel::web::render("partials/actor_label", qordel::web::actorLabel(actor)) + "</div>";
    body += "</div>";
    body += qordel::web::render("partials/empty_state", {{"icon", "inbox"}, {"title", "No orders yet"}, {"description", "Orders appear here."}});
    body += qordel::web::render("partials/loading_state", json::object());
    // This markup holds a confirm-guarded post form, a modal with a dialog form, and two notice
    // buttons. The caller's CSRF token is put into the confirm form so its post reaches the action
    // route.
    body += R"(<form id="danger" method="post" action="/test/echo" data-confirm data-confirm-title="Delete everything?"
      data-confirm-description="This cannot be undone." data-confirm-label="Delete" data-confirm-variant="destructive">
      <input type="hidden" name="_csrf" value=")" + caller.csrf_token + R"("><button class="btn btn-outline-danger" type="submit">Delete all</button></form>
      <button class="btn btn-secondary" type="button" data-bs-toggle="modal" data-bs-target="#edit">Edit item</button>
      <div class="modal fade" id="edit" tabindex="-1"><div class="modal-dialog"><div class="modal-content">
        <form data-dialog-form hx-post="/test/dialog-save" hx-swap="none">
          <div class="modal-body">
            <input class="form-control" name="name" id="name" value="Rice">
            <textarea class="form-control" name="notes" id="notes"></textarea>
            <select class="form-select" name="unit" id="unit"><option>kg</option><option>pcs</option></select>
          </div>
          <div class="modal-footer"><button type="button" class="btn btn-light" data-bs-dismiss="modal" id="cancel">Cancel</button>
          <button type="submit" class="btn btn-primary">Save</button></div>
        </form></div></div></div>
      <button class="btn btn-light" hx-post="/test/notice/progress" hx-swap="none" id="start-job">Start job</button>
      <button class="btn btn-light" hx-post="/test/notice/done" hx-swap="none" id="finish-job">Finish job</button>)";
    return qordel::web::render_document(app, req, caller, {.title = "Components", .body = body});
  });
  // This screen always throws, for tests of what the error page shows.
  app.screen("/test/broken", [](Request&, Caller&) -> Response { throw std::runtime_error("secret stack detail"); });
  app.router().post("/test/echo", qordel::web::action(app, [](Request& req, Caller&) {
    // After a confirmed post, the caller is sent back to the components page with a success notice
    // keyed "echo".
    return qordel::web::redirect(req, "/test/components", {{"success", "Confirmed", "", "echo"}});
  }));
  app.router().post("/test/dialog-save", qordel::web::action(app, [](Request& req, Caller&) {
    Response r;
    // The response has no body and only raises a notice that echoes the posted name, keyed
    // "dialog".
    qordel::web::raise(r, {"success", "Saved " + qordel::http::parse_urlencoded(req.body).get("name"), "", "dialog"});
    return r;
  }));
  app.router().post("/test/notice/:step", qordel::web::action(app, [](Request& req, Caller&) {
    Response r;
    const bool done = req.param("step") == "done";
    // Both steps raise a notice under the key "job": "progress" for any step other than "done",
    // and "success" for "done".
    qordel::web::raise(r, {done ? "success" : "progress", done ? "Done" : "Working…", "", "job"});
    return r;
  }));

  // Server functions that tests call by name, each given the app, the caller's user and the JSON
  // payload.
  auto& f = app.functions();
  // The caller's scope is merged into the payload's where clause by scopedFilter before filtering,
  // with results sorted by code.
  f.add("test.scoped_notes", [](qordel::functions::Call& c) {
    return json(qordel::db::Entities(c.app.db(), "test_notes")
                    .filter(services::scopedFilter(c.user, c.payload.value("where", json::object())), "code", 0));
  });
  f.add("test.audit", [](qordel::functions::Call& c) {
    // With as_system set, a null user is logged instead of the caller.
    services::logAudit(c.app.db(), c.payload.value("as_system", false) ? json() : c.user,
                       c.payload.value("entry", json::object()));
    return json{{"ok", true}};
  });
  // A review step in miniature: the diff and the step's own write share one
  // transaction, and a diff that cannot be written must not undo the step.
  f.add("test.review", [](qordel::functions::Call& c) {
    // The diff, the note row and the read-back all share one write transaction.
    return c.app.db().write([&](qordel::db::Tx& tx) {
      const json p = c.payload;
      const auto recorded = services::recordRevisionDiff(
          tx, c.user, p.value("record", json()),
          {p.value("workflow", "order"), p.value("stage", ""), p.value("decision", ""), p.value("reason", ""),
           p.value("before_status", ""), p.value("after_status", ""), p.value("line_diffs", json::array())});
      // The step's own write comes after the diff, in the same transaction, under the code given
      // in "note".
      qordel::db::rows::create(tx, "test_notes", {{"code", p.value("note", "")}});
      // "id" and "stored" are null when no diff id was recorded. Otherwise the stored diffs for
      // the record are read back within the transaction.
      return json{{"id", recorded.id ? json(*recorded.id) : json()},
                  {"summary", recorded.summary},
                  {"totals", recorded.totals},
                  {"stored", recorded.id ? json(services::revisionDiffsFor(tx, p["record"]["id"])) : json()}};
    });
  });
  // One workflow step as the stage actions take it: judged and written in
  // one transaction, guarded by the status it acted on.
  f.add("test.order_step", [](qordel::functions::Call& c) {
    const json p = c.payload;
    // The step is checked against seen_status and then written in one transaction. begin and
    // finish must be called in that order on the same tx.
    return c.app.db().write([&](qordel::db::Tx& tx) {
      const auto step = services::beginOrderStep(tx, c.user, p.value("action", ""), p.value("order_id", ""),
                                                 p.value("seen_status", ""));
      return services::finishOrderStep(tx, c.user, step,
                                       {p.value("changes", json::object()), p.value("notes", "")});
    });
  });
  f.add("test.entity", [](qordel::functions::Call& c) { return run_entity_op(c.app, c.payload); });
  // Returns a normal result that reports failure, as opposed to throwing.
  f.add("test.business_failure",
        [](qordel::functions::Call&) { return json{{"ok", false}, {"error", "Nothing to do"}}; });
  // Always throws, for tests of what a caller sees when a function fails.
  f.add("test.crash", [](qordel::functions::Call&) -> json {
    throw std::runtime_error("secret internal detail");
  });
  f.add("test.cached_notes", [](qordel::functions::Call& c) {
    // The loader runs only when the cache has nothing under "test-notes". Each run bumps
    // cached_loads.
    auto rows = c.app.cache().get("test-notes", "test_notes", [&] {
      ++cached_loads;
      return json(qordel::db::Entities(c.app.db(), "test_notes").list());
    });
    // Returns the row count together with the total number of loads so far.
    return json{{"rows", rows->size()}, {"loads", cached_loads.load()}};
  });
}

}  // namespace

int main(int argc, char** argv) {
  // Starts the real CLI with the fixture table and the test routes added.
  return qordel::run_cli(argc, argv, {kFixtureMigrations, setup});
}
