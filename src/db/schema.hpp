// The schema registry: which tables and columns exist, read from the live
// database after migrations. Table and column names that reach SQL come
// only from here, never from input.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.hpp"

namespace qordel::db {

enum class ColumnType { text, integer, real, boolean, json, timestamp };

struct Column {
  std::string name;
  ColumnType type;
};

struct TableInfo {
  std::string name;
  std::vector<Column> columns;

  const Column* column(std::string_view name) const;
  bool has(std::string_view name) const { return column(name) != nullptr; }

  // Turns engine values into the row every caller sees: booleans as
  // booleans, JSON columns parsed, plus the legacy `created_date` and
  // `updated_date` names.
  void normalize(json& row) const;
  // Engine parameter for a value written to or compared with `col`.
  json to_param(const Column& col, const json& value) const;
};

class Schema {
 public:
  void load(Connection& conn);
  const TableInfo* table(std::string_view name) const;
  std::vector<std::string> table_names() const;

 private:
  std::map<std::string, TableInfo, std::less<>> tables_;
};

// Migrations are written once with portable type names (TEXT, INTEGER, REAL,
// BOOLEAN, JSON, TIMESTAMP); this gives the engine's spelling.
std::string engine_ddl(Engine engine, std::string_view portable_sql);

// Quotes an identifier that came from the registry.
std::string quote_ident(std::string_view identifier);

}  // namespace qordel::db
