/*
 * Translates filter objects, sort strings and row limits into SQL text with `?` placeholders plus
 * a parameter list in matching order. where_condition resolves each filter key to a registry
 * column and lets add_condition append one condition per key, joined by AND. select_rows wraps
 * that with the table name, order_by and LIMIT. Values pass through TableInfo::to_param, so JSON
 * and timestamp columns get engine-ready forms, and identifiers are quoted with quote_ident.
 * Unknown columns raise a 400 DbError.
 */
#include "db/query.hpp"

#include <array>

namespace qordel::db {

namespace {

DbError unknown_column(const TableInfo& t, std::string_view col) {
  return DbError("Could not find the '" + std::string(col) + "' column of '" + t.name + "'",
                 "PGRST204", 400);
}

const Column& column_of(const TableInfo& t, std::string_view name) {
  const Column* c = t.column(name);
  if (!c) throw unknown_column(t, name);
  return *c;
}

// Operators in the order they win when one object holds several.
constexpr std::array<std::string_view, 10> kOperators = {
    "$in", "$nin", "$ne", "$gt", "$gte", "$lt", "$lte", "$like", "$ilike", "$exists"};

json as_list(const json& v) { return v.is_array() ? v : json::array({v}); }

// Appends one condition and pushes its parameters in the order of their `?` marks. Null means IS
// NULL. In an object, the first key found in kOperators order decides and other operator keys are
// ignored, so {"$gt": 5, "$lt": 9} yields only `"col" > ?` with 5. An object with no operator key
// is compared with = as a JSON value.
void add_condition(const TableInfo& t, const Column& col, const json& value, Sql& out) {
  const std::string c = quote_ident(col.name);
  auto param = [&](const json& v) {
    out.params.push_back(t.to_param(col, v));
    return std::string("?");
  };
  auto list = [&](const json& values) {
    std::string s = "(";
    for (size_t i = 0; i < values.size(); ++i) s += (i ? ", " : "") + param(values[i]);
    return s + ")";
  };

  if (value.is_null()) {
    out.text += c + " IS NULL";
    return;
  }
  if (value.is_object()) {
    for (auto op : kOperators) {
      auto it = value.find(op);
      if (it == value.end()) continue;
      const json& v = *it;
      if (op == "$in") {
        // A scalar is treated as a one-element list. An empty list matches nothing for $in and
        // everything for $nin, since `IN ()` is not valid SQL.
        const json values = as_list(v);
        out.text += values.empty() ? "1 = 0" : c + " IN " + list(values);
      } else if (op == "$nin") {
        const json values = as_list(v);
        out.text += values.empty() ? "1 = 1" : c + " NOT IN " + list(values);
      } else if (op == "$ne") {
        out.text += v.is_null() ? c + " IS NOT NULL" : c + " <> " + param(v);
      } else if (op == "$exists") {
        // Only an explicit false selects null columns; any other value, true included, selects
        // non-null ones.
        out.text += c + (v.is_boolean() && !v.get<bool>() ? " IS NULL" : " IS NOT NULL");
      } else if (op == "$ilike") {
        // Lowering both sides gives case-insensitive matching that behaves the same on both
        // engines.
        out.text += "LOWER(" + c + ") LIKE LOWER(" + param(v) + ")";
      } else {
        static const std::array<std::pair<std::string_view, std::string_view>, 5> sql_ops = {
            {{"$gt", ">"}, {"$gte", ">="}, {"$lt", "<"}, {"$lte", "<="}, {"$like", "LIKE"}}};
        for (auto [name, sql_op] : sql_ops)
          if (name == op) out.text += c + " " + std::string(sql_op) + " " + param(v);
      }
      return;
    }
    // No operator: the object itself is the value of a JSON column.
  }
  out.text += c + " = " + param(value);
}

}  // namespace

Sql where_condition(const TableInfo& t, const json& where) {
  Sql out;
  if (!where.is_object()) return out;
  for (auto it = where.begin(); it != where.end(); ++it) {
    if (it.value().is_discarded()) continue;  // an entry without a value
    const Column& col = column_of(t, it.key());
    if (!out.text.empty()) out.text += " AND ";
    add_condition(t, col, it.value(), out);
  }
  return out;
}

// An empty sort falls back to kDefaultSort, a leading '-' means descending, and the legacy
// created_date and updated_date names map to the stored columns. A missing column is tolerated
// only for the default sort, so tables without created_at can still be listed; any other unknown
// sort column is refused. Example: "-updated_date" gives ` ORDER BY "updated_at" DESC NULLS
// FIRST`.
std::string order_by(const TableInfo& t, std::string_view sort) {
  const bool is_default = sort.empty();
  if (is_default) sort = kDefaultSort;
  const bool desc = sort.front() == '-';
  std::string name(desc ? sort.substr(1) : sort);
  if (name == "created_date") name = "created_at";
  if (name == "updated_date") name = "updated_at";
  if (!t.has(name)) {
    if (is_default || sort == kDefaultSort) return "";
    throw unknown_column(t, name);
  }
  // PostgreSQL's own null placement, made explicit so SQLite agrees.
  return " ORDER BY " + quote_ident(name) + (desc ? " DESC NULLS FIRST" : " ASC NULLS LAST");
}

// The limit parameter is pushed after the WHERE parameters because LIMIT ? comes last in the text.
Sql select_rows(const TableInfo& t, const json& where, std::string_view sort, long limit) {
  Sql cond = where_condition(t, where);
  Sql out;
  out.text = "SELECT * FROM " + quote_ident(t.name);
  if (!cond.text.empty()) out.text += " WHERE " + cond.text;
  out.text += order_by(t, sort);
  if (limit > 0) {
    out.text += " LIMIT ?";
    cond.params.push_back(limit);
  }
  out.params = std::move(cond.params);
  return out;
}

// Timestamp fields and discarded entries are dropped silently. Every other key must be a known
// column, and its value comes back already converted by to_param.
json writable_payload(const TableInfo& t, const json& payload) {
  if (!payload.is_object()) throw DbError("payload must be an object", "22023", 400);
  json out = json::object();
  for (auto it = payload.begin(); it != payload.end(); ++it) {
    const auto& key = it.key();
    if (key == "created_date" || key == "updated_date" || key == "created_at" ||
        key == "updated_at" || it.value().is_discarded())
      continue;
    out[key] = t.to_param(column_of(t, key), it.value());
  }
  return out;
}

}  // namespace qordel::db
