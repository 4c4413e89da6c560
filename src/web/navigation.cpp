/*
 * Holds the static tables behind the page frame and turns them into template data. ROUTES lists
 * every served address with the page key that gates it, NAV_ENTRIES and NAV_GROUPS describe the
 * side navigation, and PALETTE_ENTRIES the quick-jump list. sideNavigation joins the role's keys
 * from core::getNavForRole with these tables and marks the current entry through isActiveEntry.
 * paletteEntries flattens the palette into searchable rows.
 */
#include "web/navigation.hpp"

#include "core/permissions.hpp"

namespace qordel::web {

// The frame matches paths as exact text, so parameter routes such as "/orders/:id" appear in
// pattern form. An empty page key means only the signed-in gate applies, as for "/", "/orders/:id"
// and "/waste/:id". "/setup" and "/login" also have layout off, and the frame skips "/login" when
// it registers routes.
const std::array<RouteEntry, 49> ROUTES = {{
    {"/setup", "", false},
    {"/", "", true},
    {"/store-orders", "store_orders", true},
    {"/store-orders/new", "store_orders", true},
    {"/ck-orders", "ck_orders", true},
    {"/ck-orders/new", "ck_orders", true},
    {"/orders/:id", "", true},
    {"/fulfillment", "fulfillment", true},
    {"/receipts", "receipts", true},
    {"/driver", "driver_queue", true},
    {"/stock", "stock", true},
    {"/sales", "sales", true},
    {"/sales/new", "sales", true},
    {"/sales/new-pos", "sales", true},
    {"/transfers", "transfers", true},
    {"/transfers/new", "transfers", true},
    {"/transfers/:id", "transfers", true},
    {"/waste", "waste", true},
    {"/waste/new", "waste", true},
    {"/waste/:id", "", true},
    {"/adjustments", "adjustments", true},
    {"/adjustments/new", "adjustments", true},
    {"/exceptions", "exceptions", true},
    {"/exceptions/new", "exceptions", true},
    {"/transfer-exceptions", "transfer_exceptions", true},
    {"/transfer-exceptions/new", "transfer_exceptions", true},
    {"/notifications", "notifications", true},
    {"/audit", "audit", true},
    {"/reports", "reports", true},
    {"/master/catalog", "catalog_hub", true},
    {"/master/items", "master_items", true},
    {"/master/sales-skus", "master_sales_skus", true},
    {"/master/combos", "master_combos", true},
    {"/master/recipes", "master_recipes", true},
    {"/master/modifiers", "master_modifiers", true},
    {"/master/pricing", "master_pricing", true},
    {"/master/branch-menu", "master_branch_menu", true},
    {"/master/branch-templates", "master_branch_templates", true},
    {"/master/cross-branch-matrix", "master_cross_branch_matrix", true},
    {"/master/pricing-health", "master_pricing_health", true},
    {"/master/odoo", "master_odoo", true},
    {"/master/branches", "master_branches", true},
    {"/master/users", "users", true},
    {"/admin/odoo-sync", "odoo_sync", true},
    {"/admin/generate-sales-skus", "generate_sales_skus", true},
    {"/admin/extract-modifiers", "extract_modifiers", true},
    {"/admin/catalog-reports", "catalog_reports", true},
    {"/admin/system-reset", "system_reset", true},
    {"/login", "", false},
}};

// Each key is what core::getNavForRole returns and sideNavigation looks up, and each group must
// match a NAV_GROUPS key, or the entry never appears. An entry's key is not always its route's
// page key: "dashboard" serves "/", whose page key is empty.
const std::array<NavEntry, 35> NAV_ENTRIES = {{
    {"dashboard", "Dashboard", "/", "grid-1x2", "main"},
    {"store_orders", "Store Orders", "/store-orders", "cart3", "ops"},
    {"ck_orders", "Central Kitchen", "/ck-orders", "egg-fried", "ops"},
    {"fulfillment", "Order Fulfillment", "/fulfillment", "clipboard-check", "ops"},
    {"receipts", "Receipts", "/receipts", "bag-check", "ops"},
    {"driver_queue", "Driver Queue", "/driver", "truck", "ops"},
    {"exceptions", "Exceptions", "/exceptions", "shield-exclamation", "ops"},
    {"stock", "Current Stock", "/stock", "boxes", "inv"},
    {"sales", "Record Sales", "/sales", "graph-up-arrow", "inv"},
    {"transfers", "Transfers", "/transfers", "arrow-left-right", "inv"},
    {"transfer_exceptions", "Transfer Exceptions", "/transfer-exceptions", "shield-exclamation", "inv"},
    {"waste", "Waste", "/waste", "trash3", "inv"},
    {"adjustments", "Adjustments", "/adjustments", "sliders2-vertical", "inv"},
    {"reports", "Reports", "/reports", "bar-chart-line", "more"},
    {"notifications", "Notifications", "/notifications", "bell", "more"},
    {"audit", "Audit Log", "/audit", "clock-history", "more"},
    {"catalog_hub", "Catalog Overview", "/master/catalog", "book", "catalog"},
    {"master_items", "1 \xC2\xB7 Stock Items", "/master/items", "box-seam", "catalog"},
    {"master_sales_skus", "2 \xC2\xB7 Sales SKUs", "/master/sales-skus", "tags", "catalog"},
    {"master_combos", "3 \xC2\xB7 Combos & Bundles", "/master/combos", "layers", "catalog"},
    {"master_modifiers", "4 \xC2\xB7 Modifiers & Add-ons", "/master/modifiers", "sliders", "catalog"},
    {"master_recipes", "5 \xC2\xB7 Recipes & BOMs", "/master/recipes", "egg-fried", "catalog"},
    {"master_pricing", "6 \xC2\xB7 Pricing & Availability", "/master/pricing", "wallet2", "catalog"},
    {"master_odoo", "7 \xC2\xB7 Odoo Mapping", "/master/odoo", "plug", "catalog"},
    {"master_branch_menu", "Branch Menu Manager", "/master/branch-menu", "geo-alt", "branch_ops"},
    {"master_cross_branch_matrix", "Cross-Branch Matrix", "/master/cross-branch-matrix", "grid-3x3", "branch_ops"},
    {"master_pricing_health", "Pricing Health", "/master/pricing-health", "shield-exclamation", "branch_ops"},
    {"master_branch_templates", "Branch Templates", "/master/branch-templates", "layers", "branch_ops"},
    {"generate_sales_skus", "Generate from POS", "/admin/generate-sales-skus", "stars", "catalog_tools"},
    {"extract_modifiers", "Extract Modifiers", "/admin/extract-modifiers", "sliders", "catalog_tools"},
    {"catalog_reports", "Catalog Reports", "/admin/catalog-reports", "bar-chart-line", "catalog_tools"},
    {"master_branches", "Branches", "/master/branches", "building", "master"},
    {"users", "Users", "/master/users", "people", "master"},
    {"odoo_sync", "Odoo Sync Console", "/admin/odoo-sync", "plug", "master"},
    {"system_reset", "System Reset", "/admin/system-reset", "arrow-counterclockwise", "admin"},
}};

// The order here is the order of sections in the side navigation; the first group has an empty
// heading, which means none.
const std::array<NavGroup, 9> NAV_GROUPS = {{
    {"main", ""},
    {"ops", "Operations"},
    {"inv", "Inventory"},
    {"more", "Insights"},
    {"catalog", "Product Catalog \xC2\xB7 7 layers"},
    {"branch_ops", "Branch Operations \xC2\xB7 Pricing & Menu Tools"},
    {"catalog_tools", "Catalog Tools"},
    {"master", "Organization"},
    {"admin", "Danger Zone"},
}};

// Each row's words are extra search terms that paletteEntries appends to the label. The palette is
// the same for every user, and the gates still decide whether a chosen page opens.
const std::array<PaletteEntry, 27> PALETTE_ENTRIES = {{
    {"Dashboard", "/", "home main"},
    {"Store Orders", "/store-orders", "warehouse supply request"},
    {"New Store Order", "/store-orders/new", "create order warehouse"},
    {"Central Kitchen Orders", "/ck-orders", "bakery coffee ck"},
    {"New CK Order", "/ck-orders/new", "create ck kitchen"},
    {"Order Fulfillment", "/fulfillment", "approve dispatch prepare"},
    {"Receipts", "/receipts", "confirm delivery receive"},
    {"Driver Queue", "/driver", "pickup delivery driver"},
    {"Current Stock", "/stock", "inventory balance on hand"},
    {"Record Sales", "/sales", "sell deduct pos"},
    {"New POS Sale", "/sales/new-pos", "cart pos sell"},
    {"Transfers", "/transfers", "move branch send"},
    {"New Transfer", "/transfers/new", "create transfer send"},
    {"Waste & Damaged", "/waste", "waste damaged expired"},
    {"New Waste Report", "/waste/new", "report waste damage"},
    {"Adjustments", "/adjustments", "adjust stock count"},
    {"Exceptions", "/exceptions", "emergency override"},
    {"Reports", "/reports", "analytics report data"},
    {"Notifications", "/notifications", "alerts messages"},
    {"Audit Log", "/audit", "history log track"},
    {"Stock Items (Master)", "/master/items", "item raw material sku"},
    {"Sales SKUs", "/master/sales-skus", "sellable product menu"},
    {"Channel Pricing", "/master/pricing", "price channel delivery"},
    {"Modifiers", "/master/modifiers", "addon extra shot"},
    {"Catalog Overview", "/master/catalog", "catalog hub overview"},
    {"Branches", "/master/branches", "branch location"},
    {"Users", "/master/users", "team user role invite"},
}};

// Linear search that returns the first entry with the key, or nullptr when none has it, which
// sideNavigation treats as a skip.
const NavEntry* navEntry(std::string_view key) {
  for (const auto& e : NAV_ENTRIES)
    if (e.key == key) return &e;
  return nullptr;
}

bool isActiveEntry(std::string_view entry_path, std::string_view current) {
  // Without this case "/" would prefix every address and the dashboard would always be active.
  if (entry_path == "/") return current == "/";
  // A longer address counts only when the next character is '/': for "/master/pricing",
  // "/master/pricing/x" is active but "/master/pricing-health" is not.
  return current == entry_path ||
         (current.size() > entry_path.size() && current.substr(0, entry_path.size()) == entry_path &&
          current[entry_path.size()] == '/');
}

nlohmann::json sideNavigation(const nlohmann::json& user, std::string_view current_path) {
  // The role's keys decide both which entries appear and their order within each group.
  const auto keys = core::getNavForRole(user);
  nlohmann::json groups = nlohmann::json::array();
  // Each group scans all keys, so an entry lands under its own group wherever its key sits in the
  // role's list.
  for (const auto& group : NAV_GROUPS) {
    nlohmann::json entries = nlohmann::json::array();
    for (auto key : keys) {
      const NavEntry* e = navEntry(key);
      // Keys without an entry, or in another group, are skipped here; a key whose group is not in
      // NAV_GROUPS is never shown.
      if (!e || e->group != group.key) continue;
      entries.push_back({{"key", e->key},
                         {"label", e->label},
                         {"path", e->path},
                         {"icon", e->icon},
                         {"active", isActiveEntry(e->path, current_path)}});
    }
    // Groups left empty for this role are dropped rather than shown as bare headings.
    if (!entries.empty()) groups.push_back({{"key", group.key}, {"heading", group.heading}, {"entries", entries}});
  }
  return groups;
}

nlohmann::json paletteEntries() {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& e : PALETTE_ENTRIES)
    out.push_back({{"label", e.label}, {"path", e.path}, {"search", std::string(e.label) + " " + std::string(e.words)}});
  return out;
}

}  // namespace qordel::web
