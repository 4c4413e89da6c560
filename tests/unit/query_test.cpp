// Filter and sort translation into SQL.
#include <gtest/gtest.h>

#include "db/entities.hpp"
#include "db/query.hpp"

using namespace qordel::db;

namespace {

// A static description of the orders table; its column types decide how filter and sort values are
// translated.
const TableInfo& orders() {
  static const TableInfo t{"orders",
                           {{"id", ColumnType::text},
                            {"status", ColumnType::text},
                            {"branch_id", ColumnType::text},
                            {"qty", ColumnType::integer},
                            {"active", ColumnType::boolean},
                            {"lines", ColumnType::json},
                            {"created_at", ColumnType::timestamp},
                            {"updated_at", ColumnType::timestamp}}};
  return t;
}

// A discarded json value marks an entry as absent, which is treated differently from null.
json absent() { return json(json::value_t::discarded); }

}  // namespace

TEST(FilterTranslation, EachValueShape) {
  struct Case {
    const char* name;
    json where;
    std::string sql;
    json params;
  };
  // Each case maps a where object to SQL text and the bound parameters, with values always bound
  // as "?". An empty $in becomes "1 = 0". Operator keys are read in sorted order, so $gte wins
  // over $lte. JSON values are serialized compactly, and timestamps are shifted to UTC with
  // milliseconds (10:00+03:00 becomes 07:00:00.000Z).
  const std::vector<Case> cases = {
      {"equality", {{"status", "approved"}}, R"("status" = ?)", {"approved"}},
      {"null", {{"branch_id", nullptr}}, R"("branch_id" IS NULL)", json::array()},
      {"in", {{"status", {{"$in", {"a", "b"}}}}}, R"("status" IN (?, ?))", {"a", "b"}},
      {"empty in matches nothing", {{"status", {{"$in", json::array()}}}}, "1 = 0", json::array()},
      {"nin", {{"status", {{"$nin", {"x"}}}}}, R"("status" NOT IN (?))", {"x"}},
      {"ne", {{"status", {{"$ne", "x"}}}}, R"("status" <> ?)", {"x"}},
      {"ne null", {{"status", {{"$ne", nullptr}}}}, R"("status" IS NOT NULL)", json::array()},
      {"gt", {{"qty", {{"$gt", 1}}}}, R"("qty" > ?)", {1}},
      {"gte", {{"qty", {{"$gte", 1}}}}, R"("qty" >= ?)", {1}},
      {"lt", {{"qty", {{"$lt", 1}}}}, R"("qty" < ?)", {1}},
      {"lte", {{"qty", {{"$lte", 1}}}}, R"("qty" <= ?)", {1}},
      {"like", {{"status", {{"$like", "Pend%"}}}}, R"("status" LIKE ?)", {"Pend%"}},
      {"ilike", {{"status", {{"$ilike", "pend%"}}}}, R"(LOWER("status") LIKE LOWER(?))", {"pend%"}},
      {"exists true", {{"branch_id", {{"$exists", true}}}}, R"("branch_id" IS NOT NULL)", json::array()},
      {"exists false", {{"branch_id", {{"$exists", false}}}}, R"("branch_id" IS NULL)", json::array()},
      {"first operator wins", {{"qty", {{"$lte", 9}, {"$gte", 1}}}}, R"("qty" >= ?)", {1}},
      {"json column equality", {{"lines", {{"a", 1}}}}, R"("lines" = ?)", {R"({"a":1})"}},
      {"list value", {{"lines", {1, 2}}}, R"("lines" = ?)", {"[1,2]"}},
      {"boolean", {{"active", true}}, R"("active" = ?)", {true}},
      {"timestamp normalised",
       {{"created_at", {{"$gte", "2026-01-05T10:00:00+03:00"}}}},
       R"("created_at" >= ?)",
       {"2026-01-05T07:00:00.000Z"}},
  };
  // Parameters are compared as json so that type mismatches show.
  for (const auto& c : cases) {
    const Sql sql = where_condition(orders(), c.where);
    EXPECT_EQ(sql.text, c.sql) << c.name;
    EXPECT_EQ(json(sql.params), c.params) << c.name;
  }
}

// The absent qty entry is dropped while the null branch_id stays. Conditions are joined with AND
// in key order.
TEST(FilterTranslation, AbsentEntryIgnoredNullKept) {
  json where = {{"status", "approved"}, {"branch_id", nullptr}};
  where["qty"] = absent();
  const Sql sql = where_condition(orders(), where);
  EXPECT_EQ(sql.text, R"("branch_id" IS NULL AND "status" = ?)");
  EXPECT_EQ(json(sql.params), json({"approved"}));
}

TEST(FilterTranslation, UnknownColumnRefused) {
  try {
    // An unknown column is refused with status 400 before any SQL is built from it.
    where_condition(orders(), {{"nope; DROP TABLE orders", 1}});
    FAIL() << "expected a refusal";
  } catch (const DbError& e) {
    EXPECT_EQ(e.status, 400);
    EXPECT_NE(std::string(e.what()).find("Could not find"), std::string::npos);
  }
}

TEST(SortTranslation, Cases) {
  struct Case {
    std::string sort;
    std::string sql;
  };
  // An empty sort means created_at descending with nulls first, and a leading "-" means
  // descending. created_date and updated_date map to the _at columns, and ascending order puts
  // nulls last.
  const std::vector<Case> cases = {
      {"", R"( ORDER BY "created_at" DESC NULLS FIRST)"},
      {"-created_at", R"( ORDER BY "created_at" DESC NULLS FIRST)"},
      {"-created_date", R"( ORDER BY "created_at" DESC NULLS FIRST)"},
      {"updated_date", R"( ORDER BY "updated_at" ASC NULLS LAST)"},
      {"status", R"( ORDER BY "status" ASC NULLS LAST)"},
  };
  for (const auto& c : cases) EXPECT_EQ(order_by(orders(), c.sort), c.sql) << c.sort;
  // An unknown sort column throws.
  EXPECT_THROW(order_by(orders(), "-missing"), DbError);
  const TableInfo no_stamps{"plain", {{"id", ColumnType::text}}};
  // Without a created_at column, the default sort adds no ORDER BY.
  EXPECT_EQ(order_by(no_stamps, ""), "");
}

// A limit of 0 leaves out LIMIT; a positive limit is bound after the where parameters.
TEST(SelectRows, LimitZeroMeansNoLimit) {
  EXPECT_EQ(select_rows(orders(), json::object(), "", 0).text,
            R"(SELECT * FROM "orders" ORDER BY "created_at" DESC NULLS FIRST)");
  const Sql limited = select_rows(orders(), {{"status", "x"}}, "status", 1000);
  EXPECT_EQ(limited.text, R"(SELECT * FROM "orders" WHERE "status" = ? ORDER BY "status" ASC NULLS LAST LIMIT ?)");
  EXPECT_EQ(json(limited.params), json({"x", 1000}));
}

TEST(WritablePayload, DropsLegacyAndServerColumns) {
  // Legacy created_date and updated_date are dropped along with the server-set created_at, and the
  // JSON column is serialized.
  const json out = writable_payload(
      orders(), {{"status", "x"}, {"created_date", "y"}, {"updated_date", "z"}, {"created_at", "w"}, {"lines", {1}}});
  EXPECT_EQ(out, json({{"status", "x"}, {"lines", "[1]"}}));
  // An unknown field throws rather than being silently dropped.
  EXPECT_THROW(writable_payload(orders(), {{"bogus", 1}}), DbError);
}

TEST(EntityTables, EveryEntityHasItsTable) {
  // 28 entity names each map to a table name.
  EXPECT_EQ(ENTITY_TABLES.size(), 28u);
  EXPECT_EQ(ENTITY_TABLES.at("SalesSKU"), "sales_sku");
  EXPECT_EQ(ENTITY_TABLES.at("AuditLog"), "audit_log");
  EXPECT_EQ(ENTITY_TABLES.at("Waste"), "waste");
}
