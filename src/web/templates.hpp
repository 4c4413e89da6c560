// Page templates (mustache, embedded at build time) and the assets they
// link to. Templates escape by default; `{{{x}}}` only for HTML the server
// built itself.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qordel::web {

const std::map<std::string, std::string>& embedded_templates();

// Text made safe for HTML text and attribute values (& < > " ').
std::string escape_html(std::string_view text);

// Renders template `name` with `data`; every template is available as a
// partial by its name ({{> partials/notice}}).
std::string render(const std::string& name, const nlohmann::json& data);

// Logical static file names -> their content-hashed addresses, from the
// asset-manifest.json the static build writes.
class Assets {
 public:
  void load(const std::filesystem::path& static_dir);
  std::string url(const std::string& logical) const;
  // The addresses every page links to, as template data.
  nlohmann::json for_pages() const;

 private:
  std::map<std::string, std::string> hashed_;
};

}  // namespace qordel::web
