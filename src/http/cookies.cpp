/*
 * Reads one cookie by name from the request's Cookie headers, and builds a Set-Cookie value from a
 * name, a value and CookieOptions.
 */
#include "http/cookies.hpp"

namespace qordel::http {

std::string cookie(const Request& req, std::string_view name) {
  for (const auto& [key, header] : req.headers) {
    // Every Cookie header is searched, not only the first.
    if (!iequals(key, "Cookie")) continue;
    std::string_view rest = header;
    while (!rest.empty()) {
      const auto semi = rest.find(';');
      std::string_view pair = rest.substr(0, semi);
      while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
      const auto eq = pair.find('=');
      // The first match wins; names compare case-sensitively and values come back undecoded: with
      // "a=1; b=2", "b" gives "2". A missing cookie gives an empty string, like an empty value.
      if (eq != std::string_view::npos && pair.substr(0, eq) == name) return std::string(pair.substr(eq + 1));
      if (semi == std::string_view::npos) break;
      rest.remove_prefix(semi + 1);
    }
  }
  return {};
}

std::string set_cookie(std::string_view name, std::string_view value, const CookieOptions& o) {
  // The cookie always applies to the whole site; name and value are written as given, without
  // escaping.
  std::string out = std::string(name) + "=" + std::string(value) + "; Path=/";
  if (o.max_age) out += "; Max-Age=" + std::to_string(*o.max_age);
  if (o.http_only) out += "; HttpOnly";
  if (o.secure) out += "; Secure";
  if (!o.same_site.empty()) out += "; SameSite=" + o.same_site;
  return out;
}

}  // namespace qordel::http
