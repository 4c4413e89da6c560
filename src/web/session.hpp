// Who is calling: a browser session (cookie) or an API caller (bearer
// token), their account and, when registered, their profile. The profile
// is read on every request, so a changed role or branch applies at once.
#pragma once

#include <string>

#include "db/database.hpp"
#include "http/message.hpp"

namespace qordel {
class App;
}

namespace qordel::web {

using db::json;

inline constexpr const char* kSessionCookie = "qordel_session";
// Before sign-in there is no session to hold a CSRF token; the sign-in and
// link forms compare this cookie with the token they carry instead.
inline constexpr const char* kPreSessionCsrfCookie = "qordel_csrf";

struct Caller {
  std::string account_id;
  std::string email;
  json user;  // the profile; null when the account has no `users` row
  std::string csrf_token;
  std::string session_token;
  bool via_bearer = false;

  bool signed_in() const { return !account_id.empty(); }
  bool registered() const { return user.is_object(); }
};

Caller identify(App& app, const http::Request& req);

// The profile of an account: `id` and `email` of the account, then every
// column of its `users` row (row values win), with the legacy names; null
// without a row.
json profile_of(const std::string& account_id, const std::string& email, const json& users_row);

// True when the browser reached us over https (directly or through a proxy
// that says so), so cookies get Secure.
bool is_https(App& app, const http::Request& req);

// Every state-changing request from a browser: the Origin (or Referer) must
// be ours and the CSRF token must match. Throws HttpError 403.
void check_csrf(App& app, const http::Request& req, const std::string& expected_token);

}  // namespace qordel::web
