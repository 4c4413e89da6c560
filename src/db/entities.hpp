// The entity data layer: the eight operations every table offers, with one
// error style ("[table.op] message") and the legacy timestamp names on every
// row. `rows::` works inside a caller's transaction (workflow steps);
// `Entities` runs each operation as its own transaction with its time limit.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"
#include "db/query.hpp"

namespace qordel::db {

// Entity name -> table.
extern const std::map<std::string, std::string, std::less<>> ENTITY_TABLES;

// Tables holding secrets or the server's own bookkeeping (password hashes,
// session and link tokens, mail with sign-in links): never offered to
// clients by name, whatever their role.
bool isPrivateTable(std::string_view table);

// Thrown by every entity operation: the engine's failure with the
// operation's label in front of its message.
struct DataError : DbError {
  DataError(const std::string& label, const DbError& cause);
  std::string cause_message;
};

namespace rows {

const TableInfo& table(Tx& tx, std::string_view name);
std::vector<json> filter(Tx& tx, std::string_view table, const json& where,
                         std::string_view sort = kDefaultSort, long limit = kDefaultLimit);
json get(Tx& tx, std::string_view table, const std::string& id);  // null when none
json create(Tx& tx, std::string_view table, const json& payload);
// Only the row whose current values match `guard` (a filter object) is
// changed: a workflow step passes the status it acted on. Null when no row
// matched.
json update(Tx& tx, std::string_view table, const std::string& id, const json& payload,
            const json& guard = json::object());
void remove(Tx& tx, std::string_view table, const std::string& id);

}  // namespace rows

class Entities {
 public:
  Entities(Database& db, std::string table) : db_(db), table_(std::move(table)) {}
  // By entity name, e.g. Entities::of(db, "Order").
  static Entities of(Database& db, std::string_view entity);

  std::vector<json> list(std::string_view sort = kDefaultSort, long limit = kDefaultLimit);
  json get(const std::string& id);
  std::vector<json> filter(const json& where, std::string_view sort = kDefaultSort,
                           long limit = kDefaultLimit);
  json create(const json& payload);
  json update(const std::string& id, const json& payload);
  json remove(const std::string& id);  // {"ok": true}
  std::vector<json> bulk_create(const json& payloads);
  // Callback gets {type, table, new, old}; returns the id to unsubscribe with.
  std::uint64_t subscribe(std::function<void(const json&)> callback);
  void unsubscribe(std::uint64_t id) { db_.changes().unsubscribe(id); }

  const std::string& table() const { return table_; }

 private:
  template <class F>
  auto labelled(const std::string& op, bool write, F&& f);
  Database& db_;
  std::string table_;
};

}  // namespace qordel::db
