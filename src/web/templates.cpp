/*
 * Renders the embedded mustache templates through mstch and resolves static asset addresses.
 * render converts the JSON data into mstch nodes with to_node, hands mstch only the partials the
 * template can reach (computed once by partials_of), and on its first call installs escape_html as
 * mstch's escaper. Assets holds the logical-to-hashed name map read from the static build's
 * manifest; load should run before url or for_pages, which otherwise return the plain names.
 */
#include "web/templates.hpp"

#include <fstream>
#include <vector>

#include <mstch/mstch.hpp>

namespace qordel::web {

namespace {

// Gives escape_html a std::string parameter for the mstch escape hook installed in render.
std::string html_escape(const std::string& s) { return escape_html(s); }

}  // namespace

std::string escape_html(std::string_view s) {
  // Most text needs nothing: hand it back whole.
  if (s.find_first_of("&<>\"'") == std::string_view::npos) return std::string(s);
  std::string out;
  // The extra 16 bytes leave room for a few entities before the string must grow.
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
      // Objects and arrays are converted recursively, so nested data keeps its shape for sections.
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

// The partials a template can reach, through nested ones too. mstch parses
// every partial it is handed on every render, so each template gets only
// its own, worked out once.
const std::map<std::string, std::string>& partials_of(const std::string& name) {
  // Built once on first use: for each template, a depth-first walk over its {{> name}} tags
  // collects every partial it reaches.
  static const auto reachable = [] {
    const auto& all = embedded_templates();
    std::map<std::string, std::map<std::string, std::string>> out;
    for (const auto& [root, _] : all) {
      auto& found = out[root];
      std::vector<std::string> pending = {root};
      while (!pending.empty()) {
        const std::string& text = all.at(pending.back());
        pending.pop_back();
        for (auto at = text.find("{{>"); at != std::string::npos; at = text.find("{{>", at + 3)) {
          const auto end = text.find("}}", at);
          // An unterminated tag stops the scan of that template.
          if (end == std::string::npos) break;
          std::string partial = text.substr(at + 3, end - at - 3);
          // Spaces inside the tag are trimmed, so {{> partials/notice }} still finds
          // partials/notice.
          partial.erase(0, partial.find_first_not_of(' '));
          partial.erase(partial.find_last_not_of(' ') + 1);
          const auto entry = all.find(partial);
          // Names that are not templates are ignored, and a partial already found is not queued
          // again, which stops cycles between partials.
          if (entry != all.end() && found.emplace(partial, entry->second).second) pending.push_back(partial);
        }
      }
    }
    return out;
  }();
  // at throws for an unknown name; render checks the name before calling this.
  return reachable.at(name);
}

}  // namespace

std::string render(const std::string& name, const nlohmann::json& data) {
  // The escaper is set once, before the first template is rendered.
  static const bool configured = [] {
    // mstch's own escaping leaves the apostrophe alone.
    mstch::config::escape = html_escape;
    return true;
  }();
  (void)configured;
  const auto& all = embedded_templates();
  auto it = all.find(name);
  if (it == all.end()) throw std::runtime_error("no template " + name);
  return mstch::render(it->second, to_node(data), partials_of(name));
}

void Assets::load(const std::filesystem::path& static_dir) {
  std::ifstream in(static_dir / "asset-manifest.json");
  // A missing manifest, or one that fails to parse into an object, leaves the map as it was.
  if (!in) return;  // unbuilt static folder: plain names still resolve
  const auto manifest = nlohmann::json::parse(in, nullptr, false);
  if (!manifest.is_object()) return;
  for (auto it = manifest.begin(); it != manifest.end(); ++it)
    if (it.value().is_string()) hashed_[it.key()] = it.value().get<std::string>();
}

std::string Assets::url(const std::string& logical) const {
  auto it = hashed_.find(logical);
  // Every address gets a leading slash; names absent from the manifest come back unchanged apart
  // from it.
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
