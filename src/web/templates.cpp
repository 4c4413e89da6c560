#include "web/templates.hpp"

#include <fstream>

#include <mstch/mstch.hpp>

namespace qordel::web {

namespace {

std::string html_escape(const std::string& s) { return escape_html(s); }

}  // namespace

std::string escape_html(std::string_view s) {
  // Most text needs nothing: hand it back whole.
  if (s.find_first_of("&<>\"'") == std::string_view::npos) return std::string(s);
  std::string out;
  out.reserve(s.size() + 16);
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

namespace {

mstch::node to_node(const nlohmann::json& j) {
  switch (j.type()) {
    case nlohmann::json::value_t::object: {
      mstch::map m;
      for (auto it = j.begin(); it != j.end(); ++it) m.emplace(it.key(), to_node(it.value()));
      return m;
    }
    case nlohmann::json::value_t::array: {
      mstch::array a;
      for (const auto& v : j) a.push_back(to_node(v));
      return a;
    }
    case nlohmann::json::value_t::string: return j.get<std::string>();
    case nlohmann::json::value_t::boolean: return j.get<bool>();
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: return static_cast<int>(j.get<long long>());
    case nlohmann::json::value_t::number_float: return j.get<double>();
    default: return std::string();  // null renders as nothing and is falsy in sections
  }
}

}  // namespace

std::string render(const std::string& name, const nlohmann::json& data) {
  static const bool configured = [] {
    // mstch's own escaping leaves the apostrophe alone.
    mstch::config::escape = html_escape;
    return true;
  }();
  (void)configured;
  const auto& all = embedded_templates();
  auto it = all.find(name);
  if (it == all.end()) throw std::runtime_error("no template " + name);
  return mstch::render(it->second, to_node(data), all);
}

void Assets::load(const std::filesystem::path& static_dir) {
  std::ifstream in(static_dir / "asset-manifest.json");
  if (!in) return;  // unbuilt static folder: plain names still resolve
  const auto manifest = nlohmann::json::parse(in, nullptr, false);
  if (!manifest.is_object()) return;
  for (auto it = manifest.begin(); it != manifest.end(); ++it)
    if (it.value().is_string()) hashed_[it.key()] = it.value().get<std::string>();
}

std::string Assets::url(const std::string& logical) const {
  auto it = hashed_.find(logical);
  return "/" + (it == hashed_.end() ? logical : it->second);
}

nlohmann::json Assets::for_pages() const {
  return {{"bootstrap_css", url("vendor/bootstrap.min.css")},
          {"icons_css", url("vendor/bootstrap-icons/bootstrap-icons.min.css")},
          {"app_css", url("css/app.css")},
          {"htmx_js", url("vendor/htmx.min.js")},
          {"bootstrap_js", url("vendor/bootstrap.bundle.min.js")},
          {"app_js", url("js/app.js")},
          {"quantity_js", url("js/quantity.js")},
          {"theme_js", url("js/theme.js")}};
}

}  // namespace qordel::web
