// Routes: method + path pattern -> handler. A pattern segment ":name" takes
// one path segment, a last segment "*name" takes the rest of the path.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "http/message.hpp"

namespace qordel::http {

using Handler = std::function<Response(Request&)>;

class Router {
 public:
  void add(std::string method, const std::string& pattern, Handler handler);
  void get(const std::string& pattern, Handler h) { add("GET", pattern, std::move(h)); }
  void post(const std::string& pattern, Handler h) { add("POST", pattern, std::move(h)); }

  struct Match {
    const Handler* handler = nullptr;  // null: no route for this method
    bool path_known = false;           // some route has this path (-> 405)
  };
  // Fills req.params from the matching pattern. HEAD uses GET routes.
  Match match(Request& req) const;

 private:
  struct Route {
    std::string method;
    std::vector<std::string> segments;
    Handler handler;
  };
  static bool matches(const Route& r, const std::vector<std::string_view>& path,
                      std::map<std::string, std::string>* params);
  std::vector<Route> routes_;
};

std::vector<std::string_view> split_path(std::string_view path);

}  // namespace qordel::http
