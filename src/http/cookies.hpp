// Reading the Cookie header and writing Set-Cookie values.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "http/message.hpp"

namespace qordel::http {

std::string cookie(const Request& req, std::string_view name);

struct CookieOptions {
  bool http_only = true;
  bool secure = false;
  std::string same_site = "Lax";
  std::optional<long> max_age;  // seconds; 0 deletes; none: until the browser closes
};
std::string set_cookie(std::string_view name, std::string_view value, const CookieOptions& options);

}  // namespace qordel::http
