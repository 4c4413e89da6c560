// Stock Items (/master/items): the catalogue's first layer. Everyone with the
// page sees the list; only administrators add and edit, and the server
// refuses item writes from anyone else.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include <spdlog/spdlog.h>

#include "app.hpp"
#include "core/catalog.hpp"
#include "core/fields.hpp"
#include "core/items.hpp"
#include "core/pack_units.hpp"
#include "core/permissions.hpp"
#include "db/entities.hpp"
#include "http/form.hpp"
#include "pages/pages.hpp"
#include "services/items.hpp"
#include "services/shared_reads.hpp"
#include "web/guard.hpp"
#include "web/page.hpp"
#include "web/templates.hpp"

namespace qordel::pages {

namespace {

using web::json;
using core::textField;

// The unit choices offered in the item dialog; a stored unit not in this list is shown as a custom
// unit with none of these selected.
const std::vector<std::string> kUnits = {"Pcs", "Kg", "Ltr", "Gm", "Ml", "Pack", "Set"};

// Whole numbers below 1e15 in magnitude print without a decimal point through a long long cast,
// others through %g; a non-number gives an empty string. Example: 12.0 gives "12", 2.5 gives
// "2.5", 1e15 gives "1e+15".
std::string number_text(const json& v) {
  if (!v.is_number()) return "";
  const double d = v.get<double>();
  char buf[32];
  if (std::floor(d) == d && std::fabs(d) < 1e15) std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(d));
  else std::snprintf(buf, sizeof buf, "%g", d);
  return buf;
}

// Only "Store" and "Both" have their own tones; "Central Kitchen", any other value and unknown
// text all fall through to amber.
std::string_view source_tone(const std::string& source) {
  if (source == "Store") return "blue";
  if (source == "Both") return "purple";
  return "amber";
}

// std::set drops duplicates and sorts by byte order; empty values are skipped. With only_category
// empty every item counts, otherwise only items in that category.
json distinct_sorted(const json& items, const char* key, const std::string& only_category = "") {
  std::set<std::string> values;
  for (const auto& item : items) {
    // Used by dialog_data to list the subcategories found under one category.
    if (!only_category.empty() && textField(item, "category") != only_category) continue;
    if (auto v = textField(item, key); !v.empty()) values.insert(v);
  }
  return json(std::vector<std::string>(values.begin(), values.end()));
}

// Item id -> codes of the sales SKUs linked to it.
std::map<std::string, std::vector<std::string>> sku_links(App& app) {
  std::map<std::string, std::vector<std::string>> links;
  for (const auto& sku : *services::shared_read(app.db(), app.cache(), "sales-skus")) {
    if (auto item = textField(sku, "linked_item_id"); !item.empty()) links[item].push_back(textField(sku, "sales_sku_code"));
  }
  return links;
}

// The table rows are written directly rather than through the template
// engine: a catalogue of thousands of items must render in milliseconds.
void append_row(std::string& out, const json& item, const std::map<std::string, std::vector<std::string>>& links,
                bool admin) {
  // Appended piece by piece: no temporaries for thousands of rows.
  const auto put = [&out](std::string_view piece) { out.append(piece); };
  // Every item value goes through esc; put is kept for the fixed markup and for values built here
  // from known text.
  const auto esc = [&out](std::string_view t) { out.append(web::escape_html(t)); };
  const std::string& id = textField(item, "id");
  const std::string& code = textField(item, "item_code");
  // Only an explicit false marks an item inactive; a missing active field counts as active.
  const bool inactive = item.contains("active") && item["active"] == false;
  const std::string& source = textField(item, "source_type");
  put(inactive ? "<tr class=\"row-inactive\" data-item-code=\"" : "<tr data-item-code=\"");
  esc(code);
  put("\"><td><span class=\"font-monospace\">");
  esc(code);
  put("</span>");
  if (inactive) put(" <span class=\"text-body-secondary small\">\xC2\xB7 inactive</span>");
  put("</td><td>");
  esc(textField(item, "name_en"));
  put("</td><td><span lang=\"ar\" dir=\"rtl\">");
  esc(textField(item, "name_ar"));
  put("</span></td><td>");
  esc(textField(item, "category"));
  put("</td><td>");
  esc(textField(item, "subcategory"));
  put("</td><td>");
  // An empty source shows the same fixed placeholder as the other empty cells; otherwise a chip
  // toned by source_tone.
  if (source.empty()) {
    put("\xE2\x80\x94");
  } else {
    put("<span class=\"chip tone-");
    put(source_tone(source));
    put("\">");
    esc(source);
    put("</span>");
  }
  put("</td><td>");
  esc(textField(item, "unit"));
  put("</td><td>");
  // A packed item shows its pieces per pack in base units, then " / " and the pack label; loose
  // items show the placeholder.
  if (core::isPacked(item)) {
    put("<span class=\"chip tone-grey\">");
    esc(core::formatBaseQty(item, core::piecesPerPack(item)) + " / " + *core::packLabel(item));
    put("</span>");
  } else {
    put("\xE2\x80\x94");
  }
  put("</td><td>");
  // The title lists every linked code, the label only one code or a count. Example: codes A1, A2,
  // A3 give title "A1, A2, A3" and label "3 SKUs".
  if (auto it = links.find(id); it != links.end()) {
    std::string all;
    for (const auto& c : it->second) all += (all.empty() ? "" : ", ") + c;
    put("<a class=\"chip tone-green\" href=\"/master/sales-skus\" title=\"");
    esc(all);
    put("\">");
    esc(it->second.size() == 1 ? it->second[0] : std::to_string(it->second.size()) + " SKUs");
    put("</a>");
  } else {
    put("<span class=\"chip tone-amber\" title=\"This stock item is not yet linked to a sellable Sales SKU\">No SKU</span>");
  }
  put("</td><td>");
  // The product id is shown only when it is a number, through number_text, so 42.0 appears as
  // "#42".
  if (item.contains("odoo_product_id") && item["odoo_product_id"].is_number()) {
    put("<span class=\"chip tone-green\">#");
    put(number_text(item["odoo_product_id"]));
    put("</span>");
  } else {
    put("\xE2\x80\x94");
  }
  put("</td><td class=\"text-end text-nowrap\">");
  // Only administrators get the edit button, which loads the dialog into #modal-host; the movement
  // report link is shown to everyone.
  if (admin) {
    put("<button class=\"btn btn-sm btn-light\" type=\"button\" title=\"Edit item\" aria-label=\"Edit item\" hx-get=\"/master/items/");
    esc(id);
    put("/edit\" hx-target=\"#modal-host\"><i class=\"bi bi-pencil\"></i></button> ");
  }
  // The &amp; is the HTML-escaped ampersand between the report and itemId query parameters.
  put("<a class=\"btn btn-sm btn-light\" href=\"/reports?report=item_ledger&amp;itemId=");
  esc(id);
  put("\" title=\"View Item Movement\"><i class=\"bi bi-clock-history\"></i><span class=\"visually-hidden\">View Item "
      "Movement</span></a></td></tr>\n");
}

// Clicking the active ascending column asks for descending; clicking the active descending column
// or any other column asks for ascending. The current filters are kept, each followed by "&".
// Example: q=milk with name_en ascending gives "/master/items?q=milk&sort=name_en&dir=desc" for
// the Name header, with icon arrow-up.
json sort_header(const core::ItemFilters& f, const http::Request& req, const std::string& column, const std::string& label) {
  const bool active = f.sort == column;
  const bool next_desc = active && !f.descending;
  std::string href = "/master/items?";
  for (const char* key : {"q", "source", "category", "pack", "link"})
    if (auto v = req.query(key); !v.empty()) href += std::string(key) + "=" + http::url_encode(v) + "&";
  href += "sort=" + column + (next_desc ? "&dir=desc" : "");
  return {{"label", label}, {"href", href}, {"active", active},
          {"icon", !active ? "arrow-down-up" : f.descending ? "arrow-down" : "arrow-up"}};
}

// Loads all items and SKU links, filters and sorts them through core::filterItems, writes the rows
// as one string and hands it to render_document as bulk beside the template body.
http::Response items_page(App& app, http::Request& req, web::Caller& caller) {
  const bool admin = core::isAdmin(caller.user);
  const auto items_ptr = services::allItems(app.db(), app.cache());
  const json& items = *items_ptr;
  const auto links = sku_links(app);
  std::set<std::string> linked;
  for (const auto& [id, _] : links) linked.insert(id);

  // Sort defaults to item_code; descending only when dir is exactly "desc", any other value sorts
  // ascending.
  core::ItemFilters f{req.query("q"), req.query("source"), req.query("category"), req.query("pack"),
                      req.query("link"), req.query("sort").empty() ? "item_code" : req.query("sort"),
                      req.query("dir") == "desc"};
  const auto shown = core::filterItems(items, linked, f);
  std::string rows;
  // Reserves an estimated 1100 bytes per row so the string rarely grows while thousands of rows
  // are appended.
  rows.reserve(shown.size() * 1100);
  for (const json* item : shown) append_row(rows, *item, links, admin);

  // Counted over all items, not the filtered ones, so the subtitle describes the whole catalogue;
  // a link to an item id missing from the list is not counted.
  long linked_count = 0;
  for (const auto& item : items) linked_count += linked.count(textField(item, "id")) ? 1 : 0;
  const size_t n = items.size();
  // Builds one select option, marked selected when its value equals the current filter value.
  auto option = [](const std::string& value, const std::string& label, const std::string& chosen) {
    return json{{"value", value}, {"label", label}, {"selected", value == chosen}};
  };
  // Categories come from every item, so the choices do not shrink as other filters narrow the
  // list.
  json categories = json::array({option("", "All categories", f.category)});
  for (const auto& c : distinct_sorted(items, "category")) categories.push_back(option(c, c, f.category));

  // empty means the filters left nothing to show, no_items that the catalogue itself has no items;
  // the template can word the two cases apart.
  const json data = {
      {"header", {{"icon", "box-seam"}, {"title", "Stock Items"},
                  {"subtitle", "Inventory layer \xC2\xB7 " + std::to_string(n) + (n == 1 ? " item" : " items") + " \xC2\xB7 " +
                                   std::to_string(linked_count) + " linked to a Sales SKU"},
                  {"actions", admin ? web::render("partials/item_add_button", json::object()) : ""}}},
      {"guide", core::catalogGuide(1)},
      {"search", f.search},
      {"sources", {option("", "All sources", f.source), option("Store", "Store", f.source),
                   option("Central Kitchen", "Central Kitchen", f.source), option("Both", "Both", f.source)}},
      {"categories", categories},
      {"packs", {option("", "Pack: any", f.pack), option("packed", "Packed", f.pack), option("loose", "Loose", f.pack)}},
      {"links", {option("", "SKU link: any", f.link), option("linked", "Linked to a SKU", f.link),
                 option("unlinked", "Not linked yet", f.link)}},
      {"headers", {{"code", sort_header(f, req, "item_code", "Code")}, {"name", sort_header(f, req, "name_en", "Name (EN)")},
                   {"category", sort_header(f, req, "category", "Category")}}},
      {"empty", shown.empty()},
      {"no_items", items.empty()},
      {"admin", admin},
  };
  // The rows go in as bulk, outside the template data.
  return web::render_document(app, req, caller,
                              {.title = "Stock Items", .body = web::render("pages/master_items", data), .bulk = std::move(rows)});
}

// Called with null for a new item, so editing is true only for an object. A new item starts with
// unit "Pcs" and source "Central Kitchen"; an edited item with an empty source also gets "Central
// Kitchen".
json dialog_data(App& app, const json& item, const web::Caller& caller) {
  const auto items_ptr = services::allItems(app.db(), app.cache());
  const json& items = *items_ptr;
  const bool editing = item.is_object();
  const std::string unit = editing ? textField(item, "unit") : "Pcs";
  // A unit outside kUnits sets custom_unit and leaves every listed unit unselected.
  const bool custom = std::find(kUnits.begin(), kUnits.end(), unit) == kUnits.end();
  json units = json::array();
  for (const auto& u : kUnits) units.push_back({{"value", u}, {"selected", !custom && u == unit}});
  // Codes of every other item, the edited one excluded, are sent as JSON text for the dialog.
  json codes = json::array();
  for (const auto& other : items)
    if (!editing || textField(other, "id") != textField(item, "id")) codes.push_back(textField(other, "item_code"));
  json subcategories = json::object();
  // Maps each category to its own sorted subcategories; each category scans all items again, so
  // the work grows with categories times items.
  for (const auto& c : distinct_sorted(items, "category")) subcategories[c.get<std::string>()] = distinct_sorted(items, "subcategory", c);
  const std::string source = editing && !textField(item, "source_type").empty() ? textField(item, "source_type") : "Central Kitchen";
  json sources = json::array();
  for (const char* s : {"Store", "Central Kitchen", "Both"}) sources.push_back({{"value", s}, {"selected", source == s}});
  // Only an explicit true marks the item packed; a new item is always loose.
  const bool packed = editing && item.contains("is_packed") && item["is_packed"] == true;
  // For a new item cost and pieces per pack are empty and active is true; for an edited one a
  // non-number field also gives empty text, and active stays true unless stored as false.
  return {{"editing", editing},
          {"action", editing ? "/master/items/" + textField(item, "id") : "/master/items"},
          {"csrf", caller.csrf_token},
          {"item_code", textField(item, "item_code")},
          {"name_en", textField(item, "name_en")},
          {"name_ar", textField(item, "name_ar")},
          {"category", textField(item, "category")},
          {"subcategory", textField(item, "subcategory")},
          {"posting_group", textField(item, "posting_group")},
          {"barcode", textField(item, "barcode")},
          {"keywords", textField(item, "keywords")},
          {"unit", unit},
          {"custom_unit", custom},
          {"units", units},
          {"sources", sources},
          {"cost", editing ? number_text(item.value("cost_per_base_unit", json())) : ""},
          {"active", !editing || !(item.contains("active") && item["active"] == false)},
          {"is_packed", packed},
          {"pack_unit", textField(item, "pack_unit")},
          {"pack_unit_ar", textField(item, "pack_unit_ar")},
          {"pieces_per_pack", editing ? number_text(item.value("pieces_per_pack", json())) : ""},
          {"codes_json", codes.dump()},
          {"categories", distinct_sorted(items, "category")},
          {"all_subcategories", distinct_sorted(items, "subcategory")},
          {"subcategories_json", subcategories.dump()}};
}

// no-store makes each opening of the dialog fetch fresh codes and categories instead of a cached
// copy.
http::Response item_dialog(App& app, const json& item, const web::Caller& caller) {
  auto res = http::Response::text(200, web::render("partials/item_dialog", dialog_data(app, item, caller)),
                                  "text/html; charset=utf-8");
  res.set("Cache-Control", "no-store");
  return res;
}

// Every form field becomes a string value in a flat JSON object; services::saveItem reads and
// checks the fields.
json form_json(const http::Request& req) {
  json form = json::object();
  for (const auto& [k, v] : http::parse_urlencoded(req.body).fields) form[k] = v;
  return form;
}

// The admin check runs before the body is read. An empty id creates an item, any other id updates
// that one.
http::Response save(App& app, http::Request& req, web::Caller& caller, const std::string& id) {
  if (!core::isAdmin(caller.user)) throw http::HttpError(403, "Only administrators can change stock items");
  const json form = form_json(req);
  const auto result = services::saveItem(app.db(), app.cache(), form, id);
  if (!result.ok()) {
    std::string message;
    // All field messages are joined with single spaces into one title, while the per-field errors
    // are returned beside it with status 422.
    for (const auto& [field, text] : result.errors) message += (message.empty() ? "" : " ") + text;
    return http::Response::json(422, {{"ok", false}, {"errors", result.errors}, {"title", "Save failed: " + message}});
  }
  return http::Response::json(200, {{"ok", true}, {"title", (id.empty() ? "Created " : "Updated ") + textField(result.item, "name_en")}});
}

}  // namespace

// The list is a screen; the dialog routes are gated under master_items and check for an
// administrator themselves; both POST routes go through save, which checks again.
void install_master_items(App& app) {
  app.screen("/master/items", [&app](http::Request& req, web::Caller& caller) { return items_page(app, req, caller); });
  auto& r = app.router();
  r.get("/master/items/new", web::gated(app, "master_items", [&app](http::Request&, web::Caller& caller) {
    if (!core::isAdmin(caller.user)) throw http::HttpError(403, "Only administrators can add stock items", false);
    return item_dialog(app, nullptr, caller);
  }));
  r.get("/master/items/:id/edit", web::gated(app, "master_items", [&app](http::Request& req, web::Caller& caller) {
    if (!core::isAdmin(caller.user)) throw http::HttpError(403, "Only administrators can edit stock items", false);
    const json item = db::Entities(app.db(), "items").get(req.param("id"));
    // A deleted item gives 404 instead of an empty dialog.
    if (item.is_null()) throw http::HttpError(404, "This item no longer exists.", false);
    return item_dialog(app, item, caller);
  }));
  r.post("/master/items", web::action(app, [&app](http::Request& req, web::Caller& caller) { return save(app, req, caller, ""); }));
  r.post("/master/items/:id", web::action(app, [&app](http::Request& req, web::Caller& caller) {
    return save(app, req, caller, req.param("id"));
  }));
}

}  // namespace qordel::pages
