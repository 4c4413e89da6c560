/*
 * Picks the handler for a request by comparing its decoded path with each registered pattern, in
 * registration order. Literal segments must be equal, ":name" segments take one segment, and a
 * last "*name" segment takes the rest, rejoined with "/". match() first tests a route without
 * capturing, so a path that fits only another method's route still sets path_known. Only the
 * chosen route's captures are written into req.params.
 */
#include "http/router.hpp"

namespace qordel::http {

// Leading and repeated slashes are skipped, so "//a///b/" gives {"a","b"} and "/" gives nothing.
// The views point into the caller's string, which must outlive the result.
std::vector<std::string_view> split_path(std::string_view path) {
  std::vector<std::string_view> out;
  while (!path.empty()) {
    if (path.front() == '/') {
      path.remove_prefix(1);
      continue;
    }
    const auto slash = path.find('/');
    out.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash);
  }
  return out;
}

void Router::add(std::string method, const std::string& pattern, Handler handler) {
  Route r{std::move(method), {}, std::move(handler)};
  for (auto s : split_path(pattern)) r.segments.emplace_back(s);
  routes_.push_back(std::move(r));
}

bool Router::matches(const Route& r, const std::vector<std::string_view>& path,
                     std::map<std::string, std::string>* params) {
  const auto& seg = r.segments;
  const bool rest = !seg.empty() && seg.back().front() == '*';
  if (rest ? path.size() < seg.size() : path.size() != seg.size()) return false;
  for (size_t i = 0; i < seg.size(); ++i) {
    if (rest && i + 1 == seg.size()) {
      if (params) {
        std::string tail;
        for (size_t k = i; k < path.size(); ++k) tail += (k > i ? "/" : "") + std::string(path[k]);
        (*params)[seg[i].substr(1)] = tail;
      }
      return true;
    }
    if (seg[i].front() == ':') {
      if (params) (*params)[seg[i].substr(1)] = std::string(path[i]);
    } else if (seg[i] != path[i]) {
      return false;
    }
  }
  return true;
}

Router::Match Router::match(Request& req) const {
  const auto path = split_path(req.path);
  const std::string& method = req.method == "HEAD" ? std::string("GET") : req.method;
  Match m;
  for (const auto& r : routes_) {
    if (!matches(r, path, nullptr)) continue;
    m.path_known = true;
    if (r.method == method) {
      matches(r, path, &req.params);
      m.handler = &r.handler;
      return m;
    }
  }
  return m;
}

}  // namespace qordel::http
