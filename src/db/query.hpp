// Translation of entity reads into SQL: filter objects, sort strings and row
// limits. Pure text work over the schema registry, so it is unit-tested alone.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/schema.hpp"

namespace qordel::db {

inline constexpr std::string_view kDefaultSort = "-created_at";
inline constexpr long kDefaultLimit = 1000;

struct Sql {
  std::string text;
  std::vector<json> params;
};

// The WHERE condition of a filter object (without the keyword; empty when
// nothing applies). Unknown columns are refused with status 400.
Sql where_condition(const TableInfo& table, const json& where);

// " ORDER BY ..." for a sort string, or empty when the table lacks the
// default sort column.
std::string order_by(const TableInfo& table, std::string_view sort);

// The whole SELECT of `filter` (and `list`, with an empty filter).
// limit <= 0 means no limit.
Sql select_rows(const TableInfo& table, const json& where, std::string_view sort, long limit);

// A payload made ready for INSERT/UPDATE: legacy names and server-set columns
// removed, every remaining key checked against the registry.
json writable_payload(const TableInfo& table, const json& payload);

}  // namespace qordel::db
