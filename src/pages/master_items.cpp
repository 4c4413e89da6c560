// Stock Items (/master/items): the catalogue's first layer. Everyone with the
// page sees the list; only administrators add and edit, and the server
// refuses item writes from anyone else.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include <spdlog/spdlog.h>

#include "app.hpp"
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

const std::vector<std::string> kUnits = {"Pcs", "Kg", "Ltr", "Gm", "Ml", "Pack", "Set"};

std::string text(const json& o, const char* key) {
  return o.is_object() && o.contains(key) && o[key].is_string() ? o[key].get<std::string>() : "";
}

std::string number_text(const json& v) {
  if (!v.is_number()) return "";
  const double d = v.get<double>();
  char buf[32];
  if (std::floor(d) == d && std::fabs(d) < 1e15) std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(d));
  else std::snprintf(buf, sizeof buf, "%g", d);
  return buf;
}

std::string source_tone(const std::string& source) {
  if (source == "Store") return "blue";
  if (source == "Both") return "purple";
  return "amber";
}

json distinct_sorted(const json& items, const char* key, const std::string& only_category = "") {
  std::set<std::string> values;
  for (const auto& item : items) {
    if (!only_category.empty() && text(item, "category") != only_category) continue;
    if (auto v = text(item, key); !v.empty()) values.insert(v);
  }
  return json(std::vector<std::string>(values.begin(), values.end()));
}

// Item id -> codes of the sales SKUs linked to it.
std::map<std::string, std::vector<std::string>> sku_links(App& app) {
  std::map<std::string, std::vector<std::string>> links;
  for (const auto& sku : services::shared_read(app.db(), app.cache(), "sales-skus")) {
    if (auto item = text(sku, "linked_item_id"); !item.empty()) links[item].push_back(text(sku, "sales_sku_code"));
  }
  return links;
}

json row_of(const json& item, const std::map<std::string, std::vector<std::string>>& links, bool admin) {
  const std::string id = text(item, "id");
  json row = {{"id", id},
              {"item_code", text(item, "item_code")},
              {"inactive", item.contains("active") && item["active"] == false},
              {"name_en", text(item, "name_en")},
              {"name_ar", text(item, "name_ar")},
              {"category", text(item, "category")},
              {"subcategory", text(item, "subcategory")},
              {"source", text(item, "source_type")},
              {"source_tone", source_tone(text(item, "source_type"))},
              {"unit", text(item, "unit")},
              {"admin", admin}};
  if (core::isPacked(item))
    row["pack"] = number_text(item["pieces_per_pack"]) + " " + text(item, "unit") + " / " + core::packLabel(item);
  if (auto it = links.find(id); it != links.end()) {
    std::string all;
    for (const auto& code : it->second) all += (all.empty() ? "" : ", ") + code;
    row["skus"] = {{"label", it->second.size() == 1 ? it->second[0] : std::to_string(it->second.size()) + " SKUs"},
                   {"codes", all}};
  }
  if (item.contains("odoo_product_id") && item["odoo_product_id"].is_number())
    row["odoo"] = "#" + number_text(item["odoo_product_id"]);
  return row;
}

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

http::Response items_page(App& app, http::Request& req, web::Caller& caller) {
  const bool admin = core::isAdmin(caller.user);
  const json items = services::allItems(app.db(), app.cache());
  const auto links = sku_links(app);
  std::set<std::string> linked;
  for (const auto& [id, _] : links) linked.insert(id);

  core::ItemFilters f{req.query("q"), req.query("source"), req.query("category"), req.query("pack"),
                      req.query("link"), req.query("sort").empty() ? "item_code" : req.query("sort"),
                      req.query("dir") == "desc"};
  json rows = json::array();
  for (const auto& item : core::filterItems(items, linked, f)) rows.push_back(row_of(item, links, admin));

  long linked_count = 0;
  for (const auto& item : items) linked_count += linked.count(text(item, "id")) ? 1 : 0;
  const size_t n = items.size();
  auto option = [](const std::string& value, const std::string& label, const std::string& chosen) {
    return json{{"value", value}, {"label", label}, {"selected", value == chosen}};
  };
  json categories = json::array({option("", "All categories", f.category)});
  for (const auto& c : distinct_sorted(items, "category")) categories.push_back(option(c, c, f.category));

  const json data = {
      {"header", {{"icon", "box-seam"}, {"title", "Stock Items"},
                  {"subtitle", "Inventory layer \xC2\xB7 " + std::to_string(n) + (n == 1 ? " item" : " items") + " \xC2\xB7 " +
                                   std::to_string(linked_count) + " linked to a Sales SKU"},
                  {"actions", admin ? web::render("partials/item_add_button", json::object()) : ""}}},
      {"search", f.search},
      {"sources", {option("", "All sources", f.source), option("Store", "Store", f.source),
                   option("Central Kitchen", "Central Kitchen", f.source), option("Both", "Both", f.source)}},
      {"categories", categories},
      {"packs", {option("", "Pack: any", f.pack), option("packed", "Packed", f.pack), option("loose", "Loose", f.pack)}},
      {"links", {option("", "SKU link: any", f.link), option("linked", "Linked to a SKU", f.link),
                 option("unlinked", "Not linked yet", f.link)}},
      {"headers", {{"code", sort_header(f, req, "item_code", "Code")}, {"name", sort_header(f, req, "name_en", "Name (EN)")},
                   {"category", sort_header(f, req, "category", "Category")}}},
      {"rows", rows},
      {"empty", rows.empty()},
      {"no_items", items.empty()},
      {"admin", admin},
  };
  return web::render_document(app, req, caller, {.title = "Stock Items", .body = web::render("pages/master_items", data)});
}

json dialog_data(App& app, const json& item, const web::Caller& caller) {
  const json items = services::allItems(app.db(), app.cache());
  const bool editing = item.is_object();
  const std::string unit = editing ? text(item, "unit") : "Pcs";
  const bool custom = std::find(kUnits.begin(), kUnits.end(), unit) == kUnits.end();
  json units = json::array();
  for (const auto& u : kUnits) units.push_back({{"value", u}, {"selected", !custom && u == unit}});
  json codes = json::array();
  for (const auto& other : items)
    if (!editing || text(other, "id") != text(item, "id")) codes.push_back(text(other, "item_code"));
  json subcategories = json::object();
  for (const auto& c : distinct_sorted(items, "category")) subcategories[c.get<std::string>()] = distinct_sorted(items, "subcategory", c);
  const std::string source = editing && !text(item, "source_type").empty() ? text(item, "source_type") : "Central Kitchen";
  json sources = json::array();
  for (const char* s : {"Store", "Central Kitchen", "Both"}) sources.push_back({{"value", s}, {"selected", source == s}});
  const bool packed = editing && item.contains("is_packed") && item["is_packed"] == true;
  return {{"editing", editing},
          {"action", editing ? "/master/items/" + text(item, "id") : "/master/items"},
          {"csrf", caller.csrf_token},
          {"item_code", text(item, "item_code")},
          {"name_en", text(item, "name_en")},
          {"name_ar", text(item, "name_ar")},
          {"category", text(item, "category")},
          {"subcategory", text(item, "subcategory")},
          {"posting_group", text(item, "posting_group")},
          {"barcode", text(item, "barcode")},
          {"keywords", text(item, "keywords")},
          {"unit", unit},
          {"custom_unit", custom},
          {"units", units},
          {"sources", sources},
          {"cost", editing ? number_text(item.value("cost_per_base_unit", json())) : ""},
          {"active", !editing || !(item.contains("active") && item["active"] == false)},
          {"is_packed", packed},
          {"pack_unit", text(item, "pack_unit")},
          {"pack_unit_ar", text(item, "pack_unit_ar")},
          {"pieces_per_pack", editing ? number_text(item.value("pieces_per_pack", json())) : ""},
          {"codes_json", codes.dump()},
          {"categories", distinct_sorted(items, "category")},
          {"all_subcategories", distinct_sorted(items, "subcategory")},
          {"subcategories_json", subcategories.dump()}};
}

http::Response item_dialog(App& app, const json& item, const web::Caller& caller) {
  auto res = http::Response::text(200, web::render("partials/item_dialog", dialog_data(app, item, caller)),
                                  "text/html; charset=utf-8");
  res.set("Cache-Control", "no-store");
  return res;
}

json form_json(const http::Request& req) {
  json form = json::object();
  for (const auto& [k, v] : http::parse_urlencoded(req.body).fields) form[k] = v;
  return form;
}

http::Response save(App& app, http::Request& req, web::Caller& caller, const std::string& id) {
  if (!core::isAdmin(caller.user)) throw http::HttpError(403, "Only administrators can change stock items");
  const json form = form_json(req);
  const auto result = services::saveItem(app.db(), app.cache(), form, id);
  if (!result.ok()) {
    std::string message;
    for (const auto& [field, text] : result.errors) message += (message.empty() ? "" : " ") + text;
    return http::Response::json(422, {{"ok", false}, {"errors", result.errors}, {"title", "Save failed: " + message}});
  }
  return http::Response::json(200, {{"ok", true}, {"title", (id.empty() ? "Created " : "Updated ") + text(result.item, "name_en")}});
}

}  // namespace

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
    if (item.is_null()) throw http::HttpError(404, "This item no longer exists.", false);
    return item_dialog(app, item, caller);
  }));
  r.post("/master/items", web::action(app, [&app](http::Request& req, web::Caller& caller) { return save(app, req, caller, ""); }));
  r.post("/master/items/:id", web::action(app, [&app](http::Request& req, web::Caller& caller) {
    return save(app, req, caller, req.param("id"));
  }));
}

}  // namespace qordel::pages
