/*
 * Maps entity names to tables and performs row reads and writes through the schema registry. The
 * rows functions run inside a caller's Tx. They look up TableInfo, build SQL with quoted
 * identifiers and ? placeholders, normalise the returned rows, and record a ChangeEvent for each
 * insert, update or delete that touched a row. Entities wraps one table, runs each operation in
 * its own read or write transaction, and rethrows engine errors as DataError labelled with the
 * table and operation.
 */
#include "db/entities.hpp"

#include <algorithm>
#include <array>

#include "db/values.hpp"

namespace qordel::db {

const std::map<std::string, std::string, std::less<>> ENTITY_TABLES = {
    {"Adjustment", "adjustments"},
    {"AuditLog", "audit_log"},
    {"Branch", "branches"},
    {"BranchStock", "branch_stock"},
    {"BranchTemplate", "branch_templates"},
    {"ChannelAvailability", "channel_availability"},
    {"ChannelPrice", "channel_prices"},
    {"Combo", "combos"},
    {"ComboDefinition", "combo_definitions"},
    {"Driver", "drivers"},
    {"ExceptionRequest", "exception_requests"},
    {"Item", "items"},
    {"ModifierAssignment", "modifier_assignments"},
    {"ModifierGroup", "modifier_groups"},
    {"ModifierOption", "modifier_options"},
    {"Notification", "notifications"},
    {"Order", "orders"},
    {"PushSubscription", "push_subscriptions"},
    {"Recipe", "recipes"},
    {"RevisionDiff", "revision_diffs"},
    {"Sale", "sales"},
    {"SaleAttribution", "sale_attributions"},
    {"SalesSKU", "sales_sku"},
    {"StockLedger", "stock_ledger"},
    {"Transfer", "transfers"},
    {"TransferException", "transfer_exceptions"},
    {"User", "users"},
    {"Waste", "waste"},
};

bool isPrivateTable(std::string_view table) {
  static const std::array<std::string_view, 6> kPrivate = {
      "auth_accounts", "auth_tokens", "sign_in_failures", "mail_outbox", "change_events", "schema_migrations"};
  // An exact, case-sensitive match against the six names.
  return std::find(kPrivate.begin(), kPrivate.end(), table) != kPrivate.end();
}

// The message gets a "[table.op]" prefix. For non-timeouts, an empty engine message falls back to
// the code, then to "unknown error". Code, status, details and hint are copied, and cause_message
// keeps the engine's own text.
DataError::DataError(const std::string& label, const DbError& cause)
    : DbError("[" + label + "] " +
                  (cause.code == "TIMEOUT" ? std::string(cause.what())
                                           : (*cause.what() ? cause.what()
                                              : !cause.code.empty() ? cause.code
                                                                    : "unknown error")),
              cause.code, cause.status, cause.details, cause.hint),
      cause_message(cause.what()) {}

namespace rows {

const TableInfo& table(Tx& tx, std::string_view name) {
  const TableInfo* t = tx.schema().table(name);
  // An unknown table throws code 42P01 with status 404 from here, whichever engine is in use.
  if (!t)
    throw DbError("relation \"" + std::string(name) + "\" does not exist", "42P01", 404);
  return *t;
}

namespace {

json normalized(const TableInfo& t, json row) {
  t.normalize(row);
  return row;
}

std::string column_list(const json& payload) {
  std::string s;
  for (auto it = payload.begin(); it != payload.end(); ++it) s += (s.empty() ? "" : ", ") + quote_ident(it.key());
  return s;
}

}  // namespace

std::vector<json> filter(Tx& tx, std::string_view name, const json& where, std::string_view sort,
                         long limit) {
  const auto& t = table(tx, name);
  Sql sql = select_rows(t, where, sort, limit);
  auto result = tx.query(sql.text, sql.params);
  // Each row is normalised in place, so callers of filter and get receive the schema's value
  // types.
  for (auto& row : result) t.normalize(row);
  return result;
}

json get(Tx& tx, std::string_view name, const std::string& id) {
  // get is a filter on id with limit 1, and returns JSON null when no row matches.
  auto found = filter(tx, name, {{"id", id}}, "", 1);
  return found.empty() ? json(nullptr) : std::move(found[0]);
}

json create(Tx& tx, std::string_view name, const json& payload) {
  const auto& t = table(tx, name);
  json values = writable_payload(t, payload);
  // A missing, null or empty-string id is replaced with a fresh UUID; any other given id is kept.
  if (t.has("id") && (!values.contains("id") || values["id"].is_null() ||
                      (values["id"].is_string() && values["id"].get<std::string>().empty())))
    values["id"] = new_uuid();
  const std::string now = now_iso();
  // When the table has these columns, the timestamps overwrite any value the payload supplied.
  if (t.has("created_at")) values["created_at"] = now;
  if (t.has("updated_at")) values["updated_at"] = now;

  std::string marks;
  std::vector<json> params;
  // Column names and parameters come from iterating the same object, so their orders match.
  for (auto it = values.begin(); it != values.end(); ++it) {
    marks += marks.empty() ? "?" : ", ?";
    params.push_back(it.value());
  }
  auto result = tx.query("INSERT INTO " + quote_ident(t.name) + " (" + column_list(values) +
                             ") VALUES (" + marks + ") RETURNING *",
                         params);
  // at(0) throws if the insert returned no row.
  json row = normalized(t, std::move(result.at(0)));
  tx.changed({t.name, "insert", row, nullptr});
  return row;
}

json update(Tx& tx, std::string_view name, const std::string& id, const json& payload,
            const json& guard) {
  const auto& t = table(tx, name);
  json values = writable_payload(t, payload);
  // The id column is never updated; the id argument only selects the row.
  values.erase("id");
  if (t.has("updated_at")) values["updated_at"] = now_iso();

  // The current row is read first. A missing id returns null before any UPDATE runs, and the row
  // read here becomes the event's old_row.
  json old = get(tx, name, id);
  if (old.is_null()) return nullptr;
  // values can only be empty here when the table has no updated_at and nothing in the payload is
  // writable. In that case the current row is returned and no event is recorded.
  if (values.empty()) return old;

  std::string sets;
  std::vector<json> params;
  for (auto it = values.begin(); it != values.end(); ++it) {
    sets += (sets.empty() ? "" : ", ") + quote_ident(it.key()) + " = ?";
    params.push_back(it.value());
  }
  // Parameters follow the order of the SQL text: the SET values, then the id, then the guard's
  // values. If the row no longer meets the guard, no row comes back, so the result is null and no
  // event is recorded.
  Sql cond = where_condition(t, guard);
  std::string sql = "UPDATE " + quote_ident(t.name) + " SET " + sets + " WHERE " + quote_ident("id") + " = ?";
  params.push_back(id);
  if (!cond.text.empty()) {
    sql += " AND " + cond.text;
    params.insert(params.end(), cond.params.begin(), cond.params.end());
  }
  auto result = tx.query(sql + " RETURNING *", params);
  if (result.empty()) return nullptr;
  json row = normalized(t, std::move(result[0]));
  tx.changed({t.name, "update", row, std::move(old)});
  return row;
}

void remove(Tx& tx, std::string_view name, const std::string& id) {
  const auto& t = table(tx, name);
  auto result =
      tx.query("DELETE FROM " + quote_ident(t.name) + " WHERE " + quote_ident("id") + " = ? RETURNING *", {id});
  // Deleting an id that does not exist is silent and records no event.
  if (!result.empty()) tx.changed({t.name, "delete", nullptr, normalized(t, std::move(result[0]))});
}

}  // namespace rows

Entities Entities::of(Database& db, std::string_view entity) {
  auto it = ENTITY_TABLES.find(entity);
  // An unknown entity name throws code PGRST with status 404 before any transaction starts.
  if (it == ENTITY_TABLES.end()) throw DbError("unknown entity " + std::string(entity), "PGRST", 404);
  return Entities(db, it->second);
}

template <class F>
auto Entities::labelled(const std::string& op, bool write, F&& f) {
  // The label reads like "orders.update(42)" and prefixes every DataError from this operation.
  const std::string label = table_ + "." + op;
  try {
    return write ? db_.write(std::forward<F>(f)) : db_.read(std::forward<F>(f));
  } catch (const TimeLimitExceeded&) {
    const auto limit = write ? db_.write_limit() : db_.read_limit();
    throw DataError(label, DbError("timed out after " + std::to_string(limit.count()) +
                                       "s \xE2\x80\x94 refresh the list to confirm whether it went through",
                                   "TIMEOUT", 504));
  } catch (const DbError& e) {
    throw DataError(label, e);
  }
}

std::vector<json> Entities::list(std::string_view sort, long limit) {
  return filter(json::object(), sort, limit);
}

std::vector<json> Entities::filter(const json& where, std::string_view sort, long limit) {
  // An empty where is labelled "list", anything else "filter".
  return labelled(where.empty() ? "list" : "filter", false,
                  [&](Tx& tx) { return rows::filter(tx, table_, where, sort, limit); });
}

json Entities::get(const std::string& id) {
  // An empty id returns null without opening a transaction.
  if (id.empty()) return nullptr;
  return labelled("get(" + id + ")", false, [&](Tx& tx) { return rows::get(tx, table_, id); });
}

json Entities::create(const json& payload) {
  return labelled("create", true, [&](Tx& tx) { return rows::create(tx, table_, payload); });
}

json Entities::update(const std::string& id, const json& payload) {
  return labelled("update(" + id + ")", true,
                  [&](Tx& tx) { return rows::update(tx, table_, id, payload); });
}

json Entities::remove(const std::string& id) {
  labelled("delete(" + id + ")", true, [&](Tx& tx) {
    rows::remove(tx, table_, id);
    return 0;
  });
  // Reports ok whether or not a row with that id existed.
  return {{"ok", true}};
}

std::vector<json> Entities::bulk_create(const json& payloads) {
  // A non-array or empty input returns an empty list without a transaction. Otherwise every row is
  // created in one write transaction, so a single failure rolls all of them back.
  if (!payloads.is_array() || payloads.empty()) return {};
  return labelled("bulkCreate(" + std::to_string(payloads.size()) + ")", true, [&](Tx& tx) {
    std::vector<json> created;
    for (const auto& p : payloads) created.push_back(rows::create(tx, table_, p));
    return created;
  });
}

std::uint64_t Entities::subscribe(std::function<void(const json&)> callback) {
  // Subscribes under the table name, not the entity name. Each callback receives the event's JSON
  // form with type, table, new and old.
  return db_.changes().subscribe(table_, [cb = std::move(callback)](const ChangeEvent& e) {
    cb(e.to_json());
  });
}

}  // namespace qordel::db
