// Requests and responses as the rest of the server sees them: plain structs,
// free of the HTTP library, so only server.cpp pays for Beast's headers.
#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace qordel::http {

class EventStream;

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method;
  std::string target;        // as sent: path and query
  std::string path;          // decoded path, without the query
  std::string query_string;  // after "?", undecoded
  HeaderList headers;
  std::string body;
  std::string remote_address;
  std::map<std::string, std::string> params;  // from the route pattern

  // Case-insensitive; empty when absent.
  std::string header(std::string_view name) const;
  // One query parameter, decoded; empty when absent.
  std::string query(std::string_view name) const;
  const std::string& param(const std::string& name) const { return params.at(name); }
};

struct Response {
  int status = 200;
  HeaderList headers;
  std::string body;
  // Set for a Server-Sent Events answer: the connection stays open and
  // carries what the stream is given.
  std::shared_ptr<EventStream> stream;

  // Replaces a header of that name; add() keeps earlier ones (Set-Cookie).
  Response& set(std::string name, std::string value);
  Response& add(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
  }
  std::string header(std::string_view name) const;

  static Response json(int status, const nlohmann::json& body);
  static Response text(int status, std::string body,
                       std::string content_type = "text/plain; charset=utf-8");
  static Response redirect(std::string location, int status = 303);
};

// Thrown by a handler for a refusal the caller should see: answered with
// `status` and the message (as JSON {"error": ...} when `as_json`).
struct HttpError : std::runtime_error {
  HttpError(int status, std::string message, bool as_json = true)
      : std::runtime_error(std::move(message)), status(status), as_json(as_json) {}
  int status;
  bool as_json;
};

bool iequals(std::string_view a, std::string_view b);

}  // namespace qordel::http
