// The numbers behind the catalogue overview, counted by the database.
#pragma once

#include "db/database.hpp"

namespace qordel::services {

struct CatalogCounts {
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

CatalogCounts countCatalog(db::Database& db);

}  // namespace qordel::services
