// Decoding what browsers and API callers send: query strings, URL-encoded
// forms, multipart uploads and JSON bodies. Every malformed input is an
// HttpError 400 with a clear message.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/message.hpp"

namespace qordel::http {

bool valid_utf8(std::string_view s);

// %XX and (when `plus_is_space`) "+" decoding; nothing when malformed.
std::optional<std::string> url_decode(std::string_view s, bool plus_is_space);
std::string url_encode(std::string_view s);

// "a=1&b=2" -> fields; later duplicates are kept in `all`.
struct Form {
  std::multimap<std::string, std::string> fields;
  std::string get(const std::string& name) const;  // first value, or empty
  bool has(const std::string& name) const { return fields.count(name) > 0; }
};
Form parse_urlencoded(std::string_view body);

struct Part {
  std::string name;
  std::string filename;
  std::string content_type;
  std::string data;
  bool is_file() const { return !filename.empty() || !content_type.empty(); }
};
std::vector<Part> parse_multipart(std::string_view content_type, std::string_view body);

// The request body as JSON; an empty body is {}.
nlohmann::json parse_json_body(const Request& req);

}  // namespace qordel::http
