// The seven catalogue layers and the branch tools built on layer 6: one
// table for the guide strip, the overview and the navigation numbering, and
// the overview's health rules.
#pragma once

#include <array>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qordel::core {

struct CatalogLayer {
  int number;
  std::string_view key, title, guide_subtitle, route, guide_description, card_subtitle, count_label;
};
extern const std::array<CatalogLayer, 7> CATALOG_LAYERS;

struct CatalogTool {
  std::string_view key, guide_title, overview_title, route, guide_description, overview_description;
};
extern const std::array<CatalogTool, 4> CATALOG_TOOLS;

struct OverviewCounts {
  long items = 0;
  long sellable = 0;        // sales SKUs not switched off
  long direct = 0;
  long recipe = 0;
  long combos = 0;
  long paid_modifiers = 0;
  long unlinked = 0;        // direct SKUs without a stock item
  long missing_pricing = 0; // sellable SKUs without any price row
  long unmapped = 0;        // sellable SKUs without an Odoo product
  long recipe_missing_bom = 0;
  long boms = 0;            // distinct SKUs with an active recipe
  long combo_definitions = 0;
  long modifier_groups = 0;
  long price_rows = 0;
};

// The seven cards: layer, title, subtitle, count, count label, health
// ("ok", "warn" or "empty"), an optional gap line and breakdown chips.
nlohmann::json overviewCards(const OverviewCounts& counts);

// The guide strip for a layer page (1..7) or a tool page (its key).
nlohmann::json catalogGuide(int current_layer, std::string_view current_tool = "");

}  // namespace qordel::core
