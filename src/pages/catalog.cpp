// Catalog Overview (/master/catalog): the seven layers at a glance, with
// counts the database computes and the gaps that need attention.
#include "app.hpp"
#include "core/catalog.hpp"
#include "pages/pages.hpp"
#include "services/catalog_overview.hpp"
#include "web/page.hpp"
#include "web/templates.hpp"

namespace qordel::pages {

// Registers the /master/catalog screen. Each request counts the catalog from the database and
// renders the overview cards, the tool links and a header whose action opens the POS-file
// generator.
void install_catalog(App& app) {
  app.screen("/master/catalog", [&app](http::Request& req, web::Caller& caller) {
    web::json cards = core::overviewCards(services::countCatalog(app.db()));
    for (auto& card : cards) {
      const std::string health = card["health"];
      // A health string like "warning" becomes the flag health_warning = true, so the template can
      // test a flag instead of comparing strings.
      card["health_" + health] = true;
      // has_breakdown is false when breakdown is empty, so the template can skip that section.
      card["has_breakdown"] = !card["breakdown"].empty();
    }
    web::json tools = web::json::array();
    // The tool cards follow the order of core::CATALOG_TOOLS.
    for (const auto& t : core::CATALOG_TOOLS)
      tools.push_back({{"title", t.overview_title}, {"route", t.route}, {"description", t.overview_description}});
    const web::json data = {
        {"header", {{"icon", "book"}, {"title", "Catalog Overview"},
                    {"subtitle", "The 7-layer product architecture \xC2\xB7 Stock \xE2\x86\x92 SKU \xE2\x86\x92 Combo \xE2\x86\x92 "
                                 "Modifier \xE2\x86\x92 Recipe \xE2\x86\x92 Price \xE2\x86\x92 Odoo"},
                    {"actions", web::render("partials/link_button",
                                            {{"href", "/admin/generate-sales-skus"}, {"label", "Generate from POS file"}})}}},
        {"cards", cards},
        {"tools", tools}};
    // The rendered overview goes into the shared page document under the title "Catalog Overview".
    return web::render_document(app, req, caller,
                                {.title = "Catalog Overview", .body = web::render("pages/catalog_overview", data)});
  });
}

}  // namespace qordel::pages
