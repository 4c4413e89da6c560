/*
 * Serves sign-in, sign-out, the one-time sign-in link pages and the API token endpoint. Before a
 * session exists, forms carry a pre-session CSRF token: GET pages set it as a cookie and render it
 * into the form, and each POST checks the form against that cookie. Both a password sign-in and a
 * used link end in signed_in, which drops the browser's old session, starts a new one and sets the
 * session cookie. A client whose Accept header asks for JSON gets JSON instead of pages and
 * redirects.
 */
#include "pages/pages.hpp"

#include "app.hpp"
#include "core/sign_in.hpp"
#include "http/cookies.hpp"
#include "http/form.hpp"
#include "services/auth.hpp"
#include "web/guard.hpp"
#include "web/page.hpp"
#include "web/templates.hpp"

namespace qordel::pages {

namespace {

using web::json;
namespace auth = services::auth;

// Enforced only when a password is chosen through a sign-in link; the login form sends any
// non-empty password straight to auth::sign_in.
constexpr size_t kMinPasswordLength = 8;

// A substring match, so an Accept header listing application/json among other types also counts.
bool wants_json(const http::Request& req) {
  return req.header("Accept").find("application/json") != std::string::npos;
}

// Scheme from web::is_https plus the Host header; safeReturnAddress judges the requested next
// address against this origin.
std::string own_origin(App& app, const http::Request& req) {
  return (web::is_https(app, req) ? "https://" : "http://") + req.header("Host");
}

// The pre-session CSRF token: the cookie's, or a new one to set.
std::string pre_session_token(App& app, const http::Request& req, http::Response* set_on) {
  // Only page renders pass set_on; POST handlers pass nullptr and never mint a token, so a POST
  // with no cookie is checked against an empty token.
  std::string token = http::cookie(req, web::kPreSessionCsrfCookie);
  if (token.empty() && set_on) {
    token = auth::random_token();
    set_on->add("Set-Cookie",
                http::set_cookie(web::kPreSessionCsrfCookie, token, {.secure = web::is_https(app, req)}));
  }
  return token;
}

// The cookie's max_age is the absolute session life in whole seconds, matching the expiry
// start_session stores.
void set_session_cookie(App& app, const http::Request& req, http::Response& res, const std::string& token) {
  res.add("Set-Cookie", http::set_cookie(web::kSessionCookie, token,
                                         {.secure = web::is_https(app, req),
                                          .max_age = std::chrono::duration_cast<std::chrono::seconds>(
                                                         auth::kSessionAbsolute).count()}));
}

http::Response login_page(App& app, const http::Request& req, const std::string& next, const std::string& email,
                          std::vector<web::Notice> notices, int status) {
  // render_document builds the response itself, so any new CSRF cookie is collected here and its
  // headers copied onto the rendered page afterwards.
  http::Response cookie_holder;
  const std::string csrf = pre_session_token(app, req, &cookie_holder);
  auto res = web::render_document(
      app, req, web::Caller{},
      {"Sign in", web::render("pages/login", {{"csrf", csrf}, {"next", next}, {"email", email}}), status,
       std::move(notices), true});
  for (auto& h : cookie_holder.headers) res.headers.push_back(h);
  return res;
}

// Both forms answer 422; the page form keeps the typed email and shows the message as an error
// notice.
http::Response sign_in_failed(App& app, const http::Request& req, const std::string& next,
                              const std::string& email, const std::string& message) {
  if (wants_json(req)) return http::Response::json(422, {{"ok", false}, {"error", message}});
  return login_page(app, req, next, email, {{"error", message, "", "sign-in"}}, 422);
}

// Starts a fresh session (ending any the browser had) and sends the user on.
http::Response signed_in(App& app, const http::Request& req, const std::string& account_id,
                         const std::string& next) {
  // Deleting the session named by the incoming cookie first means a token the browser held before
  // sign-in stops working; an empty cookie makes end_session return at once.
  auth::end_session(app.db(), http::cookie(req, web::kSessionCookie));
  const auto issued = auth::start_session(app.db(), account_id);
  http::Response res = wants_json(req) ? http::Response::json(200, {{"ok", true}, {"next", next}})
                                       : web::redirect(req, next);
  set_session_cookie(app, req, res, issued.token);
  // The "Signed in" notice is carried to whatever page the redirect or JSON next leads to.
  web::carry(res, {{"success", "Signed in", "", "sign-in"}});
  return res;
}

// The order matters: CSRF is checked before the body is read, next is cut down to a safe address
// before any failure page echoes it, and blank fields are refused before auth::sign_in so they
// record no failed attempt.
http::Response post_login(App& app, http::Request& req) {
  web::check_csrf(app, req, pre_session_token(app, req, nullptr));
  const auto form = http::parse_urlencoded(req.body);
  const std::string next = core::safeReturnAddress(form.get("next"), own_origin(app, req));
  const std::string email = core::trimmedEmail(form.get("email"));
  const std::string password = form.get("password");
  if (email.empty() || password.empty())
    return sign_in_failed(app, req, next, email, "Please enter your email and password");
  const auto result = auth::sign_in(app.db(), email, password, req.remote_address);
  if (!result.account) return sign_in_failed(app, req, next, email, core::signInFailureMessage(result.error));
  return signed_in(app, req, result.account->id, next);
}

// An anonymous caller gets no CSRF check and no session write, but every caller gets the redirect
// and an emptied, zero-age session cookie.
http::Response post_logout(App& app, http::Request& req) {
  const auto caller = web::identify(app, req);
  if (caller.signed_in()) {
    web::check_csrf(app, req, caller.csrf_token);
    auth::end_session(app.db(), caller.session_token);
  }
  auto res = web::redirect(req, "/login");
  res.add("Set-Cookie", http::set_cookie(web::kSessionCookie, "", {.max_age = 0}));
  return res;
}

// Answers 422 when an error message is shown, else 200, and passes the minimum length to the
// template.
http::Response link_page(App& app, const http::Request& req, const std::string& token, const std::string& email,
                         const std::string& error) {
  http::Response cookie_holder;
  const std::string csrf = pre_session_token(app, req, &cookie_holder);
  auto res = web::render_document(
      app, req, web::Caller{},
      {"Choose your password",
       web::render("pages/set_password", {{"csrf", csrf}, {"token", token}, {"email", email},
                                          {"error", error}, {"min_length", kMinPasswordLength}}),
       error.empty() ? 200 : 422, {}, true});
  for (auto& h : cookie_holder.headers) res.headers.push_back(h);
  return res;
}

// 410 covers a link that is unknown, expired or already used.
http::Response link_invalid(App& app, const http::Request& req) {
  return web::render_document(app, req, web::Caller{},
                              {"Sign-in link", web::render("pages/link_invalid", json::object()), 410, {}, true});
}

// The link is first only peeked at, read-only, so a bad link fails early and a too-short password
// re-shows the form with the link still unused.
http::Response post_link(App& app, http::Request& req) {
  web::check_csrf(app, req, pre_session_token(app, req, nullptr));
  const auto form = http::parse_urlencoded(req.body);
  const std::string token = form.get("token");
  const std::string password = form.get("password");
  auto email = auth::peek_sign_in_link(app.db(), token);
  if (!email) return link_invalid(app, req);
  if (password.size() < kMinPasswordLength)
    return link_page(app, req, token, *email,
                     "Use at least " + std::to_string(kMinPasswordLength) + " characters.");
  // Using the link, creating or updating the account happen together: a
  // second submit of the same link finds it used.
  auto account_id = app.db().write([&](db::Tx& tx) -> std::optional<std::string> {
    // Another submit can use the link between the peek and here; then nothing is returned and the
    // caller gets the invalid-link page.
    auto used_for = auth::consume_sign_in_link(tx, token);
    if (!used_for) return std::nullopt;
    if (auto account = auth::find_account_by_email(tx, *used_for)) {
      auth::set_password(tx, account->id, password);
      return account->id;
    }
    return auth::create_account(tx, *used_for, password, json::object()).id;
  });
  // An empty result means the link was consumed by someone else inside the transaction.
  if (!account_id) return link_invalid(app, req);
  return signed_in(app, req, *account_id, "/");
}

// grant_type defaults to password. Every refusal is a 400 JSON error; a refresh token works once,
// so refresh_api_tokens gives nothing for a reused one.
http::Response post_token(App& app, http::Request& req) {
  const auto body = http::parse_json_body(req);
  const std::string grant = body.value("grant_type", "password");
  std::optional<auth::ApiTokens> tokens;
  if (grant == "password") {
    const auto result = auth::sign_in(app.db(), core::trimmedEmail(body.value("email", "")),
                                      body.value("password", ""), req.remote_address);
    if (!result.account) return http::Response::json(400, {{"error", result.error}});
    tokens = auth::issue_api_tokens(app.db(), result.account->id);
  } else if (grant == "refresh_token") {
    tokens = auth::refresh_api_tokens(app.db(), body.value("refresh_token", ""));
    if (!tokens) return http::Response::json(400, {{"error", "Invalid refresh token"}});
  } else {
    return http::Response::json(400, {{"error", "Unsupported grant_type"}});
  }
  return http::Response::json(200, {{"access_token", tokens->access_token},
                                    {"token_type", "bearer"},
                                    {"expires_in", tokens->expires_in},
                                    {"refresh_token", tokens->refresh_token}});
}

}  // namespace

// GET /login sanitizes next the same way post_login does, so the hidden field only ever holds an
// address judged safe.
void install_sign_in(App& app) {
  auto& r = app.router();
  r.get("/login", [&app](http::Request& req) {
    const std::string next = core::safeReturnAddress(req.query("next"), own_origin(app, req));
    return login_page(app, req, next, "", {}, 200);
  });
  r.post("/login", [&app](http::Request& req) { return post_login(app, req); });
  r.post("/logout", [&app](http::Request& req) { return post_logout(app, req); });
  r.get("/auth/link", [&app](http::Request& req) {
    const std::string token = req.query("token");
    auto email = auth::peek_sign_in_link(app.db(), token);
    return email ? link_page(app, req, token, *email, "") : link_invalid(app, req);
  });
  r.post("/auth/link", [&app](http::Request& req) { return post_link(app, req); });
  r.post("/auth/v1/token", [&app](http::Request& req) { return post_token(app, req); });
}

}  // namespace qordel::pages
