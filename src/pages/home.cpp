#include "app.hpp"
#include "core/identity.hpp"
#include "core/permissions.hpp"
#include "pages/sign_in.hpp"
#include "web/guard.hpp"
#include "web/page.hpp"
#include "web/templates.hpp"

namespace qordel::pages {

void install_home(App& app) {
  app.router().get("/", web::signed_in(app, [&app](http::Request& req, web::Caller& caller) {
    web::json pages = web::json::array();
    for (auto key : core::getNavForRole(caller.user)) pages.push_back(std::string(key));
    const web::json data = {{"name", core::getDisplayName(caller.user)},
                            {"role_label", core::getRoleLabel(caller.user)},
                            {"csrf", caller.csrf_token},
                            {"pages", pages}};
    return web::render_document(app, req, caller, {.title = "Dashboard", .body = web::render("pages/home", data)});
  }));
}

}  // namespace qordel::pages
