/*
 * Computes the catalogue overview counts with two single-row aggregate queries run in one read and
 * copies each named column into core::OverviewCounts. The first query gives each active sales SKU
 * a kind, then counts the kinds and the gaps: no price row, no linked item, no product mapping, or
 * a recipe SKU without an active recipe. The second counts rows in the related tables. A column
 * that comes back null or non-numeric becomes 0.
 */
#include "services/catalog_overview.hpp"

namespace qordel::services {

namespace {

// A missing `active` counts as on; the flag is bound as a parameter so both
// engines read it their own way.
constexpr const char* kSkuCounts = R"(
WITH s AS (
  SELECT id, odoo_product_id, linked_item_id,
    CASE
      WHEN sku_type = 'combo_bundle' THEN 'combo'
      WHEN sku_type = 'modifier_paid' THEN 'paid'
      WHEN sku_type = 'simple_direct' THEN 'direct'
      WHEN sku_type = 'recipe_based' THEN 'recipe'
      WHEN (sku_type IS NULL OR sku_type = '') AND is_recipe_based = ? THEN 'recipe'
      WHEN (sku_type IS NULL OR sku_type = '') AND is_addon = ? THEN 'paid'
      WHEN (sku_type IS NULL OR sku_type = '') THEN 'direct'
      ELSE 'other'
    END AS kind
  FROM sales_sku WHERE active IS NULL OR active = ?
)
SELECT
  COUNT(*) AS sellable,
  SUM(CASE WHEN kind = 'direct' THEN 1 ELSE 0 END) AS direct,
  SUM(CASE WHEN kind = 'recipe' THEN 1 ELSE 0 END) AS recipe,
  SUM(CASE WHEN kind = 'combo' THEN 1 ELSE 0 END) AS combos,
  SUM(CASE WHEN kind = 'paid' THEN 1 ELSE 0 END) AS paid_modifiers,
  SUM(CASE WHEN kind = 'direct' AND (linked_item_id IS NULL OR linked_item_id = '') THEN 1 ELSE 0 END) AS unlinked,
  SUM(CASE WHEN NOT EXISTS (SELECT 1 FROM channel_prices p WHERE p.sales_sku_id = s.id) THEN 1 ELSE 0 END) AS missing_pricing,
  SUM(CASE WHEN odoo_product_id IS NULL THEN 1 ELSE 0 END) AS unmapped,
  SUM(CASE WHEN kind = 'recipe' AND NOT EXISTS (SELECT 1 FROM recipes r WHERE r.sales_sku_id = s.id
        AND (r.active IS NULL OR r.active = ?)) THEN 1 ELSE 0 END) AS recipe_missing_bom
FROM s)";

// Its one placeholder is the active flag for recipes; boms counts distinct SKUs that have an
// active recipe, not recipe rows.
constexpr const char* kTableCounts = R"(
SELECT
  (SELECT COUNT(*) FROM items) AS items,
  (SELECT COUNT(DISTINCT sales_sku_id) FROM recipes WHERE active IS NULL OR active = ?) AS boms,
  (SELECT COUNT(*) FROM combo_definitions) AS combo_definitions,
  (SELECT COUNT(*) FROM modifier_groups) AS modifier_groups,
  (SELECT COUNT(*) FROM channel_prices) AS price_rows)";

// SUM over an empty sales_sku set yields NULL while COUNT yields 0, so this turns every such null
// count into 0 instead of throwing on get<long>.
long number(const db::json& row, const char* key) {
  const auto& v = row[key];
  return v.is_number() ? v.get<long>() : 0;
}

}  // namespace

core::OverviewCounts countCatalog(db::Database& db) {
  return db.read([](db::Tx& tx) {
    // The four placeholders are, in order, is_recipe_based, is_addon, the SKU active flag and the
    // recipe active flag, all bound to true. An explicit sku_type wins; an empty one falls back to
    // the flags, recipe before addon, so a SKU with both flags counts as recipe.
    const auto skus = tx.query(kSkuCounts, {true, true, true, true}).at(0);
    // at(0) rests on aggregate queries without GROUP BY returning exactly one row.
    const auto tables = tx.query(kTableCounts, {true}).at(0);
    core::OverviewCounts c;
    c.items = number(tables, "items");
    c.sellable = number(skus, "sellable");
    c.direct = number(skus, "direct");
    c.recipe = number(skus, "recipe");
    c.combos = number(skus, "combos");
    c.paid_modifiers = number(skus, "paid_modifiers");
    c.unlinked = number(skus, "unlinked");
    c.missing_pricing = number(skus, "missing_pricing");
    c.unmapped = number(skus, "unmapped");
    c.recipe_missing_bom = number(skus, "recipe_missing_bom");
    c.boms = number(tables, "boms");
    c.combo_definitions = number(tables, "combo_definitions");
    c.modifier_groups = number(tables, "modifier_groups");
    c.price_rows = number(tables, "price_rows");
    return c;
  });
}

}  // namespace qordel::services
