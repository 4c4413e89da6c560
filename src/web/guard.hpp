// The gates every route passes: signed in, registered, allowed to open the
// page, and for state-changing requests the CSRF check. Routes declare
// which gate they need when they are registered.
#pragma once

#include <functional>
#include <string>

#include "http/router.hpp"
#include "web/session.hpp"

namespace qordel::web {

using PageHandler = std::function<http::Response(http::Request&, Caller&)>;

// Signed-in, registered users; others go to sign-in or the not-registered page.
http::Handler signed_in(App& app, PageHandler handler);
// The same, behind the page gate of `page_key`.
http::Handler gated(App& app, std::string page_key, PageHandler handler);
// A state-changing request of a signed-in, registered user (CSRF checked
// for browser sessions).
http::Handler action(App& app, PageHandler handler);

// The not-registered page, shown instead of every route.
http::Response not_registered_page(App& app, const http::Request& req, const Caller& caller);
// "/login?next=<the request's address>".
std::string login_address(const http::Request& req);

}  // namespace qordel::web
