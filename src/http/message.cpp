/*
 * Request and Response helpers: header lookups compare names ASCII case-insensitively through
 * iequals, query reads one parameter from the raw query string, and the Response factories build
 * JSON, text and redirect answers whose headers go through set, which replaces a header rather
 * than duplicating it.
 */
#include "http/message.hpp"

#include <cctype>

#include "http/form.hpp"

namespace qordel::http {

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string Request::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (iequals(k, name)) return v;
  return {};
}

std::string Request::query(std::string_view name) const {
  std::string_view q = query_string;
  while (!q.empty()) {
    const auto amp = q.find('&');
    const auto pair = q.substr(0, amp);
    const auto eq = pair.find('=');
    // Keys are decoded before comparing, so "a%20b=1" matches "a b"; the first match wins, "?flag"
    // gives an empty value and a malformed value decodes to empty.
    if (auto key = url_decode(pair.substr(0, eq), true); key && *key == name) {
      if (eq == std::string_view::npos) return {};
      return url_decode(pair.substr(eq + 1), true).value_or("");
    }
    if (amp == std::string_view::npos) break;
    q.remove_prefix(amp + 1);
  }
  return {};
}

Response& Response::set(std::string name, std::string value) {
  for (auto& [k, v] : headers) {
    if (iequals(k, name)) {
      // Keeps the existing name's spelling and position; only the value changes.
      v = std::move(value);
      return *this;
    }
  }
  headers.emplace_back(std::move(name), std::move(value));
  return *this;
}

std::string Response::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (iequals(k, name)) return v;
  return {};
}

Response Response::json(int status, const nlohmann::json& body) {
  Response r;
  r.status = status;
  // Invalid UTF-8 inside strings is replaced with U+FFFD instead of making dump throw.
  r.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  r.set("Content-Type", "application/json");
  return r;
}

Response Response::text(int status, std::string body, std::string content_type) {
  Response r;
  r.status = status;
  r.body = std::move(body);
  r.set("Content-Type", std::move(content_type));
  return r;
}

Response Response::redirect(std::string location, int status) {
  Response r;
  r.status = status;
  // A redirect has no body, only the status and Location.
  r.set("Location", std::move(location));
  return r;
}

}  // namespace qordel::http
