#include "app.hpp"
#include "core/identity.hpp"
#include "pages/pages.hpp"
#include "web/guard.hpp"
#include "web/navigation.hpp"
#include "web/page.hpp"
#include "web/templates.hpp"

namespace qordel::pages {

void install_home(App& app) {
  // Until the role dashboards exist: who is signed in and where they can go.
  app.screen("/", [&app](http::Request& req, web::Caller& caller) {
    const web::json data = {{"header", {{"icon", "grid-1x2"},
                                        {"title", "Welcome, " + core::getDisplayName(caller.user)},
                                        {"subtitle", core::getRoleLabel(caller.user)}}},
                            {"groups", web::sideNavigation(caller.user, "")}};
    return web::render_document(app, req, caller, {.title = "Dashboard", .body = web::render("pages/home", data)});
  });
}

}  // namespace qordel::pages
