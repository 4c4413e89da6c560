// First-run setup: load the branches and item catalogues of a new
// installation. Every signed-in user may look; only administrators load.
#include "app.hpp"
#include "core/permissions.hpp"
#include "pages/pages.hpp"
#include "services/bootstrap.hpp"
#include "web/guard.hpp"
#include "web/page.hpp"
#include "web/templates.hpp"

#include <spdlog/spdlog.h>

namespace qordel::pages {

namespace {

// Seed status is read on every render; ready needs both branches and items, and only
// administrators get the seeding control. status lets a failed load render the same page with 500.
http::Response setup_page(App& app, const http::Request& req, const web::Caller& caller, const std::string& created,
                          const std::string& failure, int status = 200) {
  const auto seeded = services::checkSeedStatus(app.db());
  const web::json data = {{"hasBranches", seeded.hasBranches},
                          {"hasItems", seeded.hasItems},
                          {"ready", seeded.hasBranches && seeded.hasItems},
                          {"canSeed", core::isAdmin(caller.user)},
                          {"created", created},
                          {"failure", failure},
                          {"csrf", caller.csrf_token}};
  return web::render_document(app, req, caller,
                              {.title = "Setup", .body = web::render("pages/setup", data), .status = status, .bare = true});
}

}  // namespace

void install_setup(App& app) {
  app.screen("/setup", [&app](http::Request& req, web::Caller& caller) { return setup_page(app, req, caller, "", ""); });
  // Only administrators may load. On success the page reports the counts created; any exception is
  // logged and shown, with "Seeding failed" when its message is empty, under status 500.
  app.router().post("/setup", web::action(app, [&app](http::Request& req, web::Caller& caller) {
    if (!core::isAdmin(caller.user)) throw http::HttpError(403, "Only administrators can load master data", false);
    try {
      const auto result = services::runFullSeed(app.db());
      return setup_page(app, req, caller,
                        "Created " + std::to_string(result.branches) + " branches and " +
                            std::to_string(result.items) + " items.",
                        "");
    } catch (const std::exception& e) {
      spdlog::error("[setup] seeding failed: {}", e.what());
      const std::string message = e.what();
      return setup_page(app, req, caller, "", message.empty() ? "Seeding failed" : message, 500);
    }
  }));
}

}  // namespace qordel::pages
