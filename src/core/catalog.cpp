/*
 * Holds two fixed tables: the seven catalogue layers and the four branch tools. overviewCards
 * turns a set of counts into one card per layer and decides each card's health. catalogGuide
 * renders the guide strip from the same tables, marking the current entry and the layers already
 * passed. overviewCards addresses the layers by array position, so the table must stay in
 * layer-number order.
 */
#include "core/catalog.hpp"

#include <string>

namespace qordel::core {

using json = nlohmann::json;

// Field order follows CatalogLayer: number, key, title, guide subtitle, route, guide description,
// card subtitle, count label. Each number equals its position plus one, which overviewCards relies
// on when it reads L[0] to L[6].
const std::array<CatalogLayer, 7> CATALOG_LAYERS = {{
    {1, "items", "Stock Items", "Inventory truth", "/master/items",
     "Physical items you hold in stock. Used in orders, receipts, transfers, waste, sales deductions.",
     "Inventory truth \xE2\x80\x94 what you hold and move", "items"},
    {2, "skus", "Sales SKUs", "Sellable layer", "/master/sales-skus",
     "Customer-facing units sold via Odoo / POS. Includes simple, recipe-based, paid modifiers, and configurable parents.",
     "What customers buy \xC2\xB7 Odoo / POS layer", "active SKUs"},
    {3, "combos", "Combos & Bundles", "Composite SKUs", "/master/combos",
     "Combos are SalesSKUs of type combo_bundle with a Combo Definition. Supports fixed components and configurable choice groups.",
     "Composite products \xE2\x80\x94 fixed + configurable", "combos"},
    {4, "mods", "Modifiers & Add-ons", "Choice groups", "/master/modifiers",
     "Milk type, Size, Extra shot, Sauces. Free or paid. Attached to Sales SKUs or to combo configurable groups.",
     "Choice groups \xC2\xB7 Free + paid options", "groups"},
    {5, "recipes", "Recipes & BOMs", "Stock deduction logic", "/master/recipes",
     "For recipe-based SKUs. Defines which raw items are consumed when one unit is sold so stock deducts correctly.",
     "Stock deduction logic for recipe-based SKUs", "BOMs defined"},
    {6, "pricing", "Pricing & Availability", "Per channel \xC2\xB7 per branch", "/master/pricing",
     "Per-channel price (POS / Delivery) for any SalesSKU, with optional per-branch overrides. Same SKU \xE2\x80\x94 only the price changes.",
     "Per channel \xC2\xB7 Branch / Delivery / Airport", "price rows"},
    {7, "odoo", "Odoo Mapping", "Sync surface", "/master/odoo",
     "Maps each SalesSKU to its Odoo product_id / default_code so daily POS sales sync correctly.",
     "Sync surface \xC2\xB7 default_code + product_id", "mapped SKUs"},
}};

// Each key is compared with the current_tool argument of catalogGuide to mark the open tool.
const std::array<CatalogTool, 4> CATALOG_TOOLS = {{
    {"branch_menu", "Branch Menu", "Branch Menu Manager", "/master/branch-menu",
     "Per-branch view of what sells, at what price.", "What this branch sells, at what price."},
    {"matrix", "Cross-Branch Matrix", "Cross-Branch Matrix", "/master/cross-branch-matrix",
     "Every SKU \xC3\x97 every branch in one grid.", "Every SKU \xC3\x97 every branch in one grid."},
    {"health", "Pricing Health", "Pricing Health", "/master/pricing-health",
     "Auto-detect pricing inconsistencies.", "Auto-detect inconsistencies & gaps."},
    {"templates", "Branch Templates", "Branch Templates", "/master/branch-templates",
     "Reusable profiles for fast branch setup.", "Reusable profiles for fast branch setup."},
}};

namespace {

// The gap line appears only when gap is positive. For example, gap 3 with "combos missing
// definition" gives "3 combos missing definition"; a gap of zero or below leaves the key out.
json card(const CatalogLayer& layer, long count, const char* health, long gap, const std::string& gap_text,
          json breakdown = json::array()) {
  json c = {{"number", layer.number}, {"title", layer.title}, {"subtitle", layer.card_subtitle},
            {"route", layer.route}, {"count", count}, {"count_label", layer.count_label},
            {"health", health}, {"breakdown", std::move(breakdown)}};
  if (gap > 0) c["gap"] = std::to_string(gap) + " " + gap_text;
  return c;
}

const char* ok_or_empty(bool any) { return any ? "ok" : "empty"; }

}  // namespace

json overviewCards(const OverviewCounts& c) {
  const auto& L = CATALOG_LAYERS;
  // This can be negative when definitions outnumber combos; then the card neither warns nor shows
  // a gap.
  const long missing_definitions = c.combos - c.combo_definitions;
  // A card shows "warn" when its gap count is positive, otherwise "ok" or "empty" depending on
  // whether its count is above zero. Layer 1 never warns. The recipes card shows the BOM count but
  // takes ok or empty from the recipe SKU count. The Odoo card counts mapped SKUs: 40 sellable
  // with 5 unmapped shows 35, warns, and reads "5 SKUs not yet mapped to Odoo".
  return json::array({
      card(L[0], c.items, ok_or_empty(c.items > 0), 0, ""),
      card(L[1], c.sellable, c.unlinked > 0 ? "warn" : ok_or_empty(c.sellable > 0), c.unlinked,
           "simple SKUs not linked to stock",
           json::array({{{"label", "Direct"}, {"count", c.direct}}, {{"label", "Recipe"}, {"count", c.recipe}},
                        {{"label", "Combo"}, {"count", c.combos}}, {{"label", "Paid mod"}, {"count", c.paid_modifiers}}})),
      card(L[2], c.combos, c.combos > 0 && missing_definitions > 0 ? "warn" : ok_or_empty(c.combos > 0),
           missing_definitions, "combos missing definition"),
      card(L[3], c.modifier_groups, ok_or_empty(c.modifier_groups > 0), 0, "",
           json::array({{{"label", "Paid SKUs"}, {"count", c.paid_modifiers}}})),
      card(L[4], c.boms, c.recipe_missing_bom > 0 ? "warn" : ok_or_empty(c.recipe > 0), c.recipe_missing_bom,
           "recipe SKUs missing BOM", json::array({{{"label", "Recipe SKUs"}, {"count", c.recipe}}})),
      card(L[5], c.price_rows, c.missing_pricing > 0 ? "warn" : ok_or_empty(c.price_rows > 0), c.missing_pricing,
           "SKUs missing pricing"),
      card(L[6], c.sellable - c.unmapped, c.unmapped > 0 ? "warn" : ok_or_empty(c.sellable > 0), c.unmapped,
           "SKUs not yet mapped to Odoo"),
  });
}

// On layer 3, that layer is current and layers 1 and 2 are done. A current_layer of 0, as on a
// tool page, marks no layer as current or done. "last" is fixed at layer 7 to match the table's
// size.
json catalogGuide(int current_layer, std::string_view current_tool) {
  json layers = json::array();
  for (const auto& l : CATALOG_LAYERS) {
    layers.push_back({{"number", l.number}, {"title", l.title}, {"subtitle", l.guide_subtitle},
                      {"description", l.guide_description}, {"route", l.route},
                      {"current", l.number == current_layer}, {"done", current_layer > 0 && l.number < current_layer},
                      {"last", l.number == 7}});
  }
  json tools = json::array();
  for (const auto& t : CATALOG_TOOLS)
    tools.push_back({{"title", t.guide_title}, {"route", t.route}, {"current", t.key == current_tool}});
  const bool on_tool = !current_tool.empty();
  // Any non-empty tool key selects the tooling heading, whatever the layer number; otherwise the
  // heading names the layer out of 7.
  return {{"heading", on_tool ? std::string("Branch Operations \xC2\xB7 Tooling around the Pricing layer")
                              : "Layer " + std::to_string(current_layer) + " of 7 \xC2\xB7 Catalog architecture"},
          {"layers", layers},
          {"tools", tools}};
}

}  // namespace qordel::core
