/*
 * Registers every route of ROUTES, plus any extra screens, as GET handlers on the router, each
 * wrapped in its gate and an error guard. Pages without a handler answer with the not-found page
 * after the gate. Page failures other than HttpError become an error panel inside the normal
 * document.
 */
#include "web/frame.hpp"

#include <algorithm>

#include <spdlog/spdlog.h>

#include "app.hpp"
#include "db/values.hpp"
#include "web/navigation.hpp"
#include "web/page.hpp"
#include "web/templates.hpp"

namespace qordel::web {

http::Response not_found_page(App& app, const http::Request& req, const Caller& caller) {
  std::string path = req.path;
  if (!path.empty() && path.front() == '/') path.erase(0, 1);
  return render_document(app, req, caller,
                         {.title = "Page Not Found", .body = render("pages/not_found", {{"path", path}}),
                          .status = 404, .bare = true});
}

namespace {

// A failure while rendering a page: the panel replaces the page, the frame
// stays usable, and the detail goes to the log under a reference.
http::Response error_panel(App& app, const http::Request& req, const Caller& caller, const std::exception& e) {
  // Eight characters of a fresh UUID tie the panel the user sees to the log line below.
  const std::string reference = db::new_uuid().substr(0, 8);
  spdlog::error("[page] {} {} failed (reference {}): {}", req.method, req.path, reference, e.what());
  const json data = {{"message", "The page could not be shown (reference " + reference + ")."},
                     {"retry", req.target}};
  return render_document(app, req, caller,
                         {.title = "Something broke", .body = render("partials/error_panel", data), .status = 500});
}

http::Handler screen(App& app, const RouteEntry& route, PageHandler handler) {
  // The guard sits inside the gate, so a missing page or a failure is reached only by users who
  // passed it.
  PageHandler guarded = [&app, handler = std::move(handler)](http::Request& req, Caller& caller) {
    if (!handler) return not_found_page(app, req, caller);
    try {
      return handler(req, caller);
    } catch (const http::HttpError&) {
      // HttpError passes through unchanged, so deliberate answers such as requireVisible's 404
      // keep their status instead of becoming a panel.
      throw;
    } catch (const std::exception& e) {
      return error_panel(app, req, caller, e);
    }
  };
  if (route.page_key.empty()) return signed_in(app, std::move(guarded));
  return gated(app, std::string(route.page_key), std::move(guarded));
}

}  // namespace

void install_frame(App& app, const std::map<std::string, PageHandler>& screens) {
  for (const auto& route : ROUTES) {
    if (route.path == "/login") continue;  // public, served by the sign-in pages
    auto it = screens.find(std::string(route.path));
    // Handlers are looked up by exact path text, so a screen for "/orders/:id" must be keyed with
    // that pattern.
    app.router().get(std::string(route.path), screen(app, route, it == screens.end() ? nullptr : it->second));
  }
  // Screens outside the table (none in the product) open for every signed-in user.
  for (const auto& [path, handler] : screens) {
    const bool listed = std::any_of(ROUTES.begin(), ROUTES.end(), [&](const RouteEntry& r) { return r.path == path; });
    // Such screens get an empty page key, so only the signed-in gate applies.
    if (!listed) app.router().get(path, screen(app, {path, "", true}, handler));
  }
}

}  // namespace qordel::web
