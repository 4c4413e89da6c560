/*
 * Builds the request gates as wrappers around page handlers. signed_in identifies the caller and
 * refuses non-members, gated adds the page-key check after that, and action adds the CSRF check
 * for browser sessions. Each wrapper calls the handler only when every earlier check has passed.
 */
#include "web/guard.hpp"

#include "app.hpp"
#include "core/permissions.hpp"
#include "http/form.hpp"
#include "web/page.hpp"
#include "web/templates.hpp"

namespace qordel::web {

std::string login_address(const http::Request& req) {
  // After sign-in the user comes back to the page they asked for; a form
  // they were posting is not replayed.
  return "/login?next=" + http::url_encode(req.method == "GET" ? req.target : "/");
}

http::Response not_registered_page(App& app, const http::Request& req, const Caller& caller) {
  return render_document(app, req, caller,
                         {"Access Restricted", render("pages/not_registered", json::object()), 403, {}, true});
}

namespace {

// Nothing (pass) or the answer that replaces the page.
std::optional<http::Response> refuse_unless_member(App& app, http::Request& req, Caller& caller) {
  if (!caller.signed_in()) {
    // API callers get a plain refusal; people get the sign-in page.
    const bool api = !req.header("Authorization").empty() || req.path.rfind("/functions/", 0) == 0 ||
                     req.path.rfind("/storage/", 0) == 0 || req.path.rfind("/realtime/", 0) == 0;
    // A bearer token, or a path under /functions/, /storage/ or /realtime/, marks an API call;
    // rfind(prefix, 0) == 0 is a starts-with test.
    if (api) return http::Response::json(401, {{"error", "Not authenticated"}});
    return redirect(req, login_address(req));
  }
  // Registration is checked only after sign-in, so an anonymous caller never sees the
  // not-registered page.
  if (!caller.registered()) return not_registered_page(app, req, caller);
  return std::nullopt;
}

}  // namespace

http::Handler signed_in(App& app, PageHandler handler) {
  return [&app, handler = std::move(handler)](http::Request& req) {
    Caller caller = identify(app, req);
    if (auto refused = refuse_unless_member(app, req, caller)) return std::move(*refused);
    return handler(req, caller);
  };
}

http::Handler gated(App& app, std::string page_key, PageHandler handler) {
  return signed_in(app, [key = std::move(page_key), handler = std::move(handler)](http::Request& req, Caller& caller) {
    // A refused page redirects to the dashboard with an error notice carried by cookie, with the
    // id "page-refused" and its text from pageRefusalDescription.
    if (!core::canOpenPage(caller.user, key)) {
      return redirect(req, "/",
                      {{"error", "You don't have access to that page", core::pageRefusalDescription(caller.user),
                        "page-refused"}});
    }
    return handler(req, caller);
  });
}

http::Handler action(App& app, PageHandler handler) {
  return signed_in(app, [&app, handler = std::move(handler)](http::Request& req, Caller& caller) {
    // The token checked against is the one identify stored on the caller for this request.
    if (!caller.via_bearer) check_csrf(app, req, caller.csrf_token);
    return handler(req, caller);
  });
}

}  // namespace qordel::web
