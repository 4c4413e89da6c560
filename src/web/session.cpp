/*
 * Identifies the caller of each request and guards browser requests that change state. identify
 * turns a bearer token, or the session cookie when no bearer header is sent, into an account id,
 * then reads the account and its users row in one read transaction and builds the profile with
 * profile_of. is_https decides whether cookies get Secure, and check_csrf compares the request's
 * Origin or Referer with this site and the sent token with the expected one.
 */
#include "web/session.hpp"

#include <openssl/crypto.h>

#include "app.hpp"
#include "db/entities.hpp"
#include "http/cookies.hpp"
#include "http/form.hpp"
#include "services/auth.hpp"

namespace qordel::web {

json profile_of(const std::string& account_id, const std::string& email, const json& row) {
  if (!row.is_object()) return nullptr;
  // id and email are set first, so a users row column of the same name overwrites them.
  json profile = {{"id", account_id}, {"email", email}};
  for (auto it = row.begin(); it != row.end(); ++it) profile[it.key()] = it.value();
  return profile;
}

Caller identify(App& app, const http::Request& req) {
  Caller caller;
  const std::string authorization = req.header("Authorization");
  // Once a Bearer header is present the cookie is never consulted, even if the token is rejected.
  if (authorization.rfind("Bearer ", 0) == 0) {
    if (auto account = services::auth::account_of_access_token(app.db(), authorization.substr(7))) {
      caller.account_id = *account;
      caller.via_bearer = true;
    }
  } else if (auto token = http::cookie(req, kSessionCookie); !token.empty()) {
    if (auto session = services::auth::find_session(app.db(), token)) {
      caller.account_id = session->account_id;
      caller.csrf_token = session->csrf_token;
      caller.session_token = token;
    }
  }
  // Callers with no account skip the database read.
  if (!caller.signed_in()) return caller;
  // Account and profile in one read: this runs for every request.
  auto [account, row] = app.db().read([&](db::Tx& tx) {
    return std::make_pair(db::rows::get(tx, "auth_accounts", caller.account_id),
                          db::rows::get(tx, "users", caller.account_id));
  });
  // An account row that no longer exists yields a fresh empty Caller, dropping the session and
  // CSRF token, so the request is treated as signed out.
  if (!account.is_object()) return Caller{};
  caller.email = account["email"];
  caller.user = profile_of(caller.account_id, caller.email, row);
  return caller;
}

bool is_https(App& app, const http::Request& req) {
  return app.settings().public_url.rfind("https://", 0) == 0 ||
         http::iequals(req.header("X-Forwarded-Proto"), "https");
}

void check_csrf(App& app, const http::Request& req, const std::string& expected) {
  // The browser states where the request came from; it must be this site.
  std::string source = req.header("Origin");
  // With no usable Origin the Referer is used; when both are empty the origin check is skipped and
  // the token alone decides.
  if (source.empty() || source == "null") source = req.header("Referer");
  if (!source.empty()) {
    const std::string host = req.header("Host");
    const bool ours = [&] {
      for (const std::string scheme : {"http://", "https://"}) {
        const std::string origin = scheme + host;
        // Matching the exact origin or the origin plus "/" keeps a longer host that merely starts
        // with this host from passing.
        if (source == origin || source.rfind(origin + "/", 0) == 0) return true;
      }
      const auto& pub = app.settings().public_url;
      return !pub.empty() && (source == pub || source.rfind(pub + "/", 0) == 0);
    }();
    if (!ours) throw http::HttpError(403, "Cross-site request refused", false);
  }
  std::string sent = req.header("X-CSRF-Token");
  // The token comes from the header, or from the _csrf field only for urlencoded form bodies.
  if (sent.empty() && req.header("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0)
    sent = http::parse_urlencoded(req.body).get("_csrf");
  // An empty expected token never matches; lengths are compared first, then CRYPTO_memcmp compares
  // bytes in time that does not depend on where they differ.
  const bool match = !expected.empty() && sent.size() == expected.size() &&
                     CRYPTO_memcmp(sent.data(), expected.data(), sent.size()) == 0;
  if (!match)
    throw http::HttpError(403, "This form has expired. Reload the page and try again.", false);
}

}  // namespace qordel::web
