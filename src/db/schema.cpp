/*
 * Builds the in-memory schema registry from the live database and converts values between JSON and
 * column storage. Schema::load reads tables and columns from the SQLite catalog or
 * information_schema and maps each declared type to a ColumnType. TableInfo uses those types to
 * turn stored rows into JSON (normalize) and JSON into parameters (to_param). engine_ddl rewrites
 * shared DDL type words into each engine's spelling, including the SQLite marker names that load
 * recognizes again.
 */
#include "db/schema.hpp"

#include <regex>

#include "db/values.hpp"

namespace qordel::db {

namespace {

// SQLite keeps declared type names; these spellings carry TEXT affinity
// while telling the registry what the column holds.
constexpr const char* kSqliteJson = "JSON_TEXT";
constexpr const char* kSqliteTimestamp = "TIMESTAMP_TEXT";

// Matching is case-insensitive. Any declaration containing INT counts as integer, and REAL or
// anything containing DOUB counts as real; everything unrecognized falls back to text.
ColumnType sqlite_type(std::string decl) {
  for (auto& c : decl) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (decl == kSqliteJson) return ColumnType::json;
  if (decl == kSqliteTimestamp) return ColumnType::timestamp;
  if (decl == "BOOLEAN") return ColumnType::boolean;
  if (decl.find("INT") != std::string::npos) return ColumnType::integer;
  if (decl == "REAL" || decl.find("DOUB") != std::string::npos) return ColumnType::real;
  return ColumnType::text;
}

ColumnType postgres_type(const std::string& t) {
  if (t == "jsonb" || t == "json") return ColumnType::json;
  if (t.rfind("timestamp", 0) == 0) return ColumnType::timestamp;
  if (t == "boolean") return ColumnType::boolean;
  if (t == "bigint" || t == "integer" || t == "smallint") return ColumnType::integer;
  if (t == "double precision" || t == "real" || t == "numeric") return ColumnType::real;
  return ColumnType::text;
}

}  // namespace

// Embedded double quotes are doubled, so a"b becomes "a""b".
std::string quote_ident(std::string_view id) {
  std::string out = "\"";
  for (char c : id) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

const Column* TableInfo::column(std::string_view n) const {
  for (const auto& c : columns)
    if (c.name == n) return &c;
  return nullptr;
}

// SQLite hands back booleans as numbers and JSON as text, so both are turned back into JSON
// values; text that fails to parse stays a string. The legacy created_date and updated_date keys
// then mirror created_at and updated_at, or are set to null when those columns are absent.
void TableInfo::normalize(json& row) const {
  for (const auto& c : columns) {
    auto it = row.find(c.name);
    if (it == row.end() || it->is_null()) continue;
    if (c.type == ColumnType::boolean && it->is_number()) *it = it->get<long long>() != 0;
    else if (c.type == ColumnType::json && it->is_string()) {
      auto parsed = json::parse(it->get_ref<const std::string&>(), nullptr, false);
      if (!parsed.is_discarded()) *it = std::move(parsed);
    }
  }
  auto alias = [&](const char* stored, const char* legacy) {
    auto it = row.find(stored);
    if (it != row.end()) row[legacy] = *it;
    else if (!row.contains(legacy)) row[legacy] = nullptr;
  };
  alias("created_at", "created_date");
  alias("updated_at", "updated_date");
}

// JSON values are sent as their dumped text. Timestamp strings are normalized when
// normalize_timestamp accepts them and otherwise passed on unchanged.
json TableInfo::to_param(const Column& col, const json& v) const {
  if (v.is_null()) return v;
  switch (col.type) {
    case ColumnType::json: return v.dump();
    case ColumnType::timestamp:
      if (v.is_string()) {
        if (auto t = normalize_timestamp(v.get_ref<const std::string&>())) return *t;
      }
      return v;
    default: return v;
  }
}

// Replaces the whole registry. On PostgreSQL a table appears only through its columns, added in
// ordinal order, so a table without columns is not listed.
void Schema::load(Connection& conn) {
  tables_.clear();
  if (conn.engine() == Engine::sqlite) {
    for (const auto& t : conn.query(
             "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'")) {
      TableInfo info{t["name"].get<std::string>(), {}};
      for (const auto& c : conn.query("SELECT name, type FROM pragma_table_info(?)", {info.name}))
        info.columns.push_back({c["name"].get<std::string>(), sqlite_type(c["type"].get<std::string>())});
      tables_.emplace(info.name, std::move(info));
    }
  } else {
    for (const auto& c : conn.query(
             "SELECT table_name, column_name, data_type FROM information_schema.columns "
             "WHERE table_schema = current_schema() ORDER BY table_name, ordinal_position")) {
      const auto name = c["table_name"].get<std::string>();
      auto& info = tables_[name];
      info.name = name;
      info.columns.push_back({c["column_name"].get<std::string>(),
                              postgres_type(c["data_type"].get<std::string>())});
    }
  }
}

const TableInfo* Schema::table(std::string_view name) const {
  auto it = tables_.find(name);
  return it == tables_.end() ? nullptr : &it->second;
}

std::vector<std::string> Schema::table_names() const {
  std::vector<std::string> out;
  for (const auto& [name, _] : tables_) out.push_back(name);
  return out;
}

// Replaces whole, case-sensitive words only. For SQLite, JSON and TIMESTAMP become the marker
// names while INTEGER and REAL stay. For PostgreSQL they become JSONB, TIMESTAMPTZ, BIGINT and
// DOUBLE PRECISION. Lowercase type names pass through unchanged.
std::string engine_ddl(Engine engine, std::string_view sql) {
  static const std::regex words(R"(\b(JSON|TIMESTAMP|INTEGER|REAL)\b)");
  std::string out;
  auto begin = std::cregex_iterator(sql.data(), sql.data() + sql.size(), words);
  size_t last = 0;
  for (auto it = begin; it != std::cregex_iterator(); ++it) {
    const auto& m = *it;
    out.append(sql.substr(last, m.position() - last));
    const std::string w = m.str();
    if (engine == Engine::sqlite) {
      out += w == "JSON" ? kSqliteJson : w == "TIMESTAMP" ? kSqliteTimestamp : w;
    } else {
      out += w == "JSON" ? "JSONB" : w == "TIMESTAMP" ? "TIMESTAMPTZ" : w == "INTEGER" ? "BIGINT" : "DOUBLE PRECISION";
    }
    last = m.position() + m.length();
  }
  out.append(sql.substr(last));
  return out;
}

}  // namespace qordel::db
